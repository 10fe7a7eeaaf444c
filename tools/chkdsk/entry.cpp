// Examining one matching entry of an open directory: a regular file's
// extent map is counted into pieces.
#include "entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extentmap.h"

namespace chkdsk {

namespace {

Verdict verdict(Outcome outcome, uint32_t pieces = 0) { return {outcome, Refusal::kNone, pieces, 0}; }
Verdict notExamined(Refusal why, int error = 0) { return {Outcome::kNotExamined, why, 0, error}; }

// Counts the pieces of the open regular file `fd`.
Verdict countPieces(int fd) {
  PieceCount count;
  int error = 0;
  const MapResult result = countFilePieces(fd, &count, &error);
  if (result == MapResult::kNotAvailable) return notExamined(Refusal::kNoExtentMaps);
  if (result == MapResult::kFailed) return notExamined(Refusal::kMapUnreadable, error);
  if (isFragmented(count)) return verdict(Outcome::kFragmented, count.pieces);
  return verdict(Outcome::kContiguous);
}

// Opens the entry `name` of the open directory `dir` for reading, without
// following a link and without waiting for a FIFO's writer; -1 with the
// verdict when it cannot be opened.
int openEntry(int dir, const char* name, Verdict* refused) {
  const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENOENT) *refused = verdict(Outcome::kPassedOver);
  else if (errno == ELOOP) *refused = notExamined(Refusal::kReplacedByLink);
  else *refused = notExamined(Refusal::kFailed, errno);
  return -1;
}

// Counts the pieces of the open regular file `fd`, named `name`, whose
// status is `opened`: a file given no more disk space than one allocation
// unit, on a file system that maps every file, lies in one piece whatever
// its map says. A work file of a run still going on (this run's, or two
// runs in one directory at once) is no file of the user's and is passed
// over before its map is asked for: on a file system that keeps no maps
// it would be named as not examined.
Verdict examineOpened(int fd, const char* name, const host::EntryStatus& opened, const VolumeTraits* volume) {
  if (volume != nullptr && volume->mapsEveryFile && opened.allocated <= volume->unitBytes)
    return verdict(Outcome::kContiguous);
  if (host::isLiveRunsWorkFile(fd, name)) return verdict(Outcome::kPassedOver);
  return countPieces(fd);
}

// An entry of unknown kind: its status is read first, so that nothing but
// a regular file of this mount is opened, and the file opened must still
// be the one whose status was read.
Verdict examineUnknownEntry(int dir, const char* name, const host::MountTest& mounts,
                            const VolumeTraits* volume) {
  host::EntryStatus entry;
  if (const int failed = host::statusOf(dir, name, &entry)) {
    if (failed == ENOENT) return verdict(Outcome::kPassedOver);   // gone since the listing
    return notExamined(Refusal::kFailed, failed);
  }
  if (!S_ISREG(entry.mode) || host::isMountPoint(entry, name, mounts)) return verdict(Outcome::kPassedOver);
  Verdict refused = verdict(Outcome::kPassedOver);
  const int fd = openEntry(dir, name, &refused);
  if (fd < 0) return refused;
  host::EntryStatus opened;
  if (host::statusOf(fd, "", &opened) != 0 || !S_ISREG(opened.mode) || opened.device != entry.device ||
      opened.inode != entry.inode) {
    close(fd);
    return notExamined(Refusal::kReplaced);
  }
  const Verdict counted = examineOpened(fd, name, opened, volume);
  close(fd);
  return counted;
}

// Whether the program may read the entry `name` of the open directory
// `dir`, whose status is `entry`: a file the program may not read is "not
// examined", however small. The owner's own read bit decides for the owner
// alone, whatever the file's access list says to others, so for the files
// of the program's own user the status tells; anyone else's are asked of
// the system.
bool mayRead(int dir, const char* name, const host::EntryStatus& entry) {
  // Worked out once, by whichever thread comes first.
  static const uid_t self = geteuid();
  if (entry.owner == self && (entry.mode & S_IRUSR) != 0) return true;
  return faccessat(dir, name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the entry `name` of the open directory `dir` is a regular file of
// this mount given no more disk space than one allocation unit, on a file
// system that maps every file, and one the program may read: such a file
// lies in one piece, and its status and the right to read it tell so
// without the file being opened. False says nothing: the open then judges.
bool isReadableInOneUnit(int dir, const char* name, const host::MountTest& mounts, const VolumeTraits& volume) {
  host::EntryStatus entry;
  if (host::statusOf(dir, name, &entry) != 0 || !S_ISREG(entry.mode) || host::isMountPoint(entry, name, mounts) ||
      entry.allocated > volume.unitBytes)
    return false;
  return mayRead(dir, name, entry);
}

}  // namespace

std::string refusalText(const Verdict& found) {
  switch (found.why) {
    case Refusal::kNoExtentMaps: return "the file system keeps no extent maps";
    case Refusal::kMapUnreadable: return std::string("cannot read the extent map: ") + std::strerror(found.error);
    case Refusal::kReplacedByLink: return "replaced by a symbolic link, which is not followed";
    case Refusal::kReplaced: return "replaced while being examined";
    case Refusal::kFailed: return std::strerror(found.error);
    case Refusal::kNone: break;
  }
  return "";
}

// Only what the listing calls a regular file is opened, relative to the
// directory and without following a link; what is open must be a regular
// file of this mount, or it is passed over as the listing's kind would have
// had it passed over. Where the listing tells no kind, the status is read
// first.
Verdict examineEntry(int dir, const char* name, unsigned char type, const host::MountTest& mounts,
                     const VolumeTraits* volume) {
  if (type == DT_UNKNOWN) return examineUnknownEntry(dir, name, mounts, volume);
  if (type != DT_REG) return verdict(Outcome::kPassedOver);
  if (volume != nullptr && volume->mapsEveryFile && isReadableInOneUnit(dir, name, mounts, *volume))
    return verdict(Outcome::kContiguous);
  Verdict refused = verdict(Outcome::kPassedOver);
  const int fd = openEntry(dir, name, &refused);
  if (fd < 0) return refused;
  host::EntryStatus opened;
  if (const int failed = host::statusOf(fd, "", &opened)) {
    close(fd);
    return notExamined(Refusal::kFailed, failed);
  }
  const Verdict counted = !S_ISREG(opened.mode) || host::isMountPoint(opened, name, mounts)
                              ? verdict(Outcome::kPassedOver)
                              : examineOpened(fd, name, opened, volume);
  close(fd);
  return counted;
}

}  // namespace chkdsk
