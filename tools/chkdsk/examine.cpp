// Examining the matching regular files of one directory: each one's extent
// map is counted into pieces, and a file of more than one piece is reported
// under its full DOS-view path.
#include "examine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extentmap.h"
#include "output.h"
#include "platform/dos.h"
#include "platform/posix/dirstream.h"
#include "platform/posix/host.h"
#include "reportlines.h"

namespace chkdsk {

namespace {

// What became of one matching entry.
enum class Outcome {
  kContiguous,    // one piece, or none
  kFragmented,    // more than one piece
  kPassedOver,    // nothing to examine there: not a regular file of this mount, or gone
  kNotExamined,   // should have been examined and could not be
};

struct Verdict {
  Outcome outcome;
  uint32_t pieces = 0;    // for kFragmented
  std::string why;        // for kNotExamined
};

Verdict verdict(Outcome outcome, uint32_t pieces = 0) { return {outcome, pieces, ""}; }
Verdict notExamined(const std::string& why) { return {Outcome::kNotExamined, 0, why}; }

std::string hostJoin(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Counts the pieces of the open regular file `fd`.
Verdict countPieces(int fd) {
  PieceCount count;
  int error = 0;
  const MapResult result = countFilePieces(fd, &count, &error);
  if (result == MapResult::kNotAvailable) return notExamined("the file system keeps no extent maps");
  if (result == MapResult::kFailed) return notExamined(std::string("cannot read the extent map: ") + std::strerror(error));
  if (isFragmented(count)) return verdict(Outcome::kFragmented, count.pieces);
  return verdict(Outcome::kContiguous);
}

// Opens the entry `name` of the open directory `dir` for reading, without
// following a link and without waiting for a FIFO's writer; -1 with the
// verdict when it cannot be opened.
int openEntry(int dir, const std::string& name, Verdict* refused) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENOENT) *refused = verdict(Outcome::kPassedOver);
  else if (errno == ELOOP) *refused = notExamined("replaced by a symbolic link, which is not followed");
  else *refused = notExamined(std::strerror(errno));
  return -1;
}

// Counts the pieces of the open regular file `fd`, named `name`, whose
// status is `opened`: a file given no more disk space than one allocation
// unit, on a file system that maps every file, lies in one piece whatever
// its map says. A work file of a run still going on (this run's, or two
// runs in one directory at once) is no file of the user's and is passed
// over before its map is asked for: on a file system that keeps no maps
// it would be named as not examined.
Verdict examineOpened(int fd, const std::string& name, const host::EntryStatus& opened, const VolumeTraits* volume) {
  if (volume != nullptr && volume->mapsEveryFile && opened.allocated <= volume->unitBytes)
    return verdict(Outcome::kContiguous);
  if (host::isLiveRunsWorkFile(fd, name)) return verdict(Outcome::kPassedOver);
  return countPieces(fd);
}

// An entry of unknown kind: its status is read first, so that nothing but
// a regular file of this mount is opened, and the file opened must still
// be the one whose status was read.
Verdict examineUnknownEntry(int dir, const std::string& name, const host::EntryStatus& directory,
                            const VolumeTraits* volume) {
  host::EntryStatus entry;
  if (const int failed = host::statusOf(dir, name.c_str(), &entry)) {
    if (failed == ENOENT) return verdict(Outcome::kPassedOver);   // gone since the listing
    return notExamined(std::strerror(failed));
  }
  if (!S_ISREG(entry.mode) || host::isMountPoint(entry, directory)) return verdict(Outcome::kPassedOver);
  Verdict refused = verdict(Outcome::kPassedOver);
  const int fd = openEntry(dir, name, &refused);
  if (fd < 0) return refused;
  host::EntryStatus opened;
  if (host::statusOf(fd, "", &opened) != 0 || !S_ISREG(opened.mode) || opened.device != entry.device ||
      opened.inode != entry.inode) {
    close(fd);
    return notExamined("replaced while being examined");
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
bool mayRead(int dir, const std::string& name, const host::EntryStatus& entry) {
  static const uid_t self = geteuid();
  if (entry.owner == self && (entry.mode & S_IRUSR) != 0) return true;
  return faccessat(dir, name.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the entry `name` of the open directory `dir` is a regular file of
// this mount given no more disk space than one allocation unit, on a file
// system that maps every file, and one the program may read: such a file
// lies in one piece, and its status and the right to read it tell so
// without the file being opened. False says nothing: the open then judges.
bool isReadableInOneUnit(int dir, const std::string& name, const host::EntryStatus& directory,
                         const VolumeTraits& volume) {
  host::EntryStatus entry;
  if (host::statusOf(dir, name.c_str(), &entry) != 0 || !S_ISREG(entry.mode) ||
      host::isMountPoint(entry, directory) || entry.allocated > volume.unitBytes)
    return false;
  return mayRead(dir, name, entry);
}

// Counts the pieces of the entry `name` of the open directory `dir`, whose
// listing gave it the kind `type`. Only what the listing calls a regular
// file is opened, relative to the directory and without following a link;
// what is open must be a regular file of this mount, or it is passed over
// as the listing's kind would have had it passed over. Where the listing
// tells no kind, the status is read first.
Verdict examineEntry(int dir, const std::string& name, unsigned char type, const host::EntryStatus& directory,
                     const VolumeTraits* volume) {
  if (type == DT_UNKNOWN) return examineUnknownEntry(dir, name, directory, volume);
  if (type != DT_REG) return verdict(Outcome::kPassedOver);
  if (volume != nullptr && volume->mapsEveryFile && isReadableInOneUnit(dir, name, directory, *volume))
    return verdict(Outcome::kContiguous);
  Verdict refused = verdict(Outcome::kPassedOver);
  const int fd = openEntry(dir, name, &refused);
  if (fd < 0) return refused;
  host::EntryStatus opened;
  if (const int failed = host::statusOf(fd, "", &opened)) {
    close(fd);
    return notExamined(std::strerror(failed));
  }
  const Verdict counted = !S_ISREG(opened.mode) || host::isMountPoint(opened, directory)
                              ? verdict(Outcome::kPassedOver)
                              : examineOpened(fd, name, opened, volume);
  close(fd);
  return counted;
}

// The listing's buffer, the same for every directory a thread checks: a
// directory of any size is read through it.
constexpr size_t kListingBytes = 32 * 1024;
thread_local char listingBuffer[kListingBytes];

std::string directoryRefusal(const host::OpenedDirectory& opened, dos::DosError error) {
  if (opened.hostError == ELOOP) return "a symbolic link on the way is not followed";
  if (opened.hostError != 0) return std::strerror(opened.hostError);
  return "DOS error " + std::to_string(error);
}

}  // namespace

Examination examineOpenDirectory(int dir, const std::string& hostPath, const std::string& shownDirectory,
                                 const std::string& pattern, const DirectoryStatus* known,
                                 const VolumeTraits* volume) {
  Examination result;
  host::EntryStatus directoryStatus;
  const int statusError = known != nullptr ? known->error : host::statusOf(dir, "", &directoryStatus);
  if (known != nullptr) directoryStatus = known->status;
  if (statusError != 0) {
    close(dir);
    warn("cannot examine the directory " + shownDirectory + ": " + std::strerror(statusError));
    report(directoryNotExaminedLine());
    return result;
  }
  host::DirectoryBatch batch(listingBuffer, sizeof listingBuffer);
  host::ListedEntry entry;
  // A check that has failed reports nothing more: the rest is left unread.
  while (!failed() && batch.next(dir, &entry)) {
    if (host::isDotEntry(entry.name) || !host::matchesPattern(pattern, entry.name)) continue;
    const std::string name = entry.name;
    const Verdict found = examineEntry(dir, name, entry.type, directoryStatus, volume);
    switch (found.outcome) {
      case Outcome::kFragmented:
        report(fragmentedLine(host::toDos(hostJoin(hostPath, name)), found.pieces));
        ++result.fragmented;
        break;
      case Outcome::kNotExamined:
        warn("cannot examine " + host::toDos(hostJoin(hostPath, name)) + ": " + found.why);
        ++result.notExamined;
        break;
      case Outcome::kContiguous:
      case Outcome::kPassedOver:
        break;
    }
  }
  const int readError = batch.error();
  close(dir);
  if (readError != 0) {
    warn("cannot read the directory " + shownDirectory + ": " + std::strerror(readError));
    report(directoryNotExaminedLine());
    return result;
  }
  result.directoryRead = true;
  if (result.notExamined > 0) report(notExaminedLine(result.notExamined));
  else if (result.fragmented == 0) report(allContiguousLine());
  return result;
}

std::string shownDirectoryOf(const std::string& directory) { return directory.empty() ? "." : directory; }

Examination examineFiles(const std::string& directory, const std::string& pattern) {
  host::OpenedDirectory opened;
  const dos::DosError error = host::openDirectory(directory.c_str(), &opened);
  if (error != dos::kOk) {
    if (opened.fd >= 0) close(opened.fd);
    warn("cannot examine the directory " + shownDirectoryOf(directory) + ": " + directoryRefusal(opened, error));
    report(directoryNotExaminedLine());
    return Examination{};
  }
  const DirectoryStatus known{opened.statusError, opened.status};
  return examineOpenDirectory(opened.fd, opened.path, shownDirectoryOf(directory), pattern, &known);
}

}  // namespace chkdsk
