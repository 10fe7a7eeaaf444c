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

bool isDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

std::string hostJoin(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Counts the pieces of the entry `name` of the open directory `dir`. It is
// opened relative to the directory without following a link, and must
// still be the file whose status was read.
Verdict examineEntry(int dir, const std::string& name, const host::EntryStatus& directory) {
  host::EntryStatus entry;
  if (const int failed = host::statusOf(dir, name.c_str(), &entry)) {
    if (failed == ENOENT) return verdict(Outcome::kPassedOver);   // gone since the listing
    return notExamined(std::strerror(failed));
  }
  if (!S_ISREG(entry.mode) || host::isMountPoint(entry, directory)) return verdict(Outcome::kPassedOver);
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return verdict(Outcome::kPassedOver);
    if (errno == ELOOP) return notExamined("replaced by a symbolic link, which is not followed");
    return notExamined(std::strerror(errno));
  }
  host::EntryStatus opened;
  if (host::statusOf(fd, "", &opened) != 0 || !S_ISREG(opened.mode) || opened.device != entry.device ||
      opened.inode != entry.inode) {
    close(fd);
    return notExamined("replaced while being examined");
  }
  PieceCount count;
  int error = 0;
  const MapResult result = countFilePieces(fd, &count, &error);
  close(fd);
  if (result == MapResult::kNotAvailable) return notExamined("the file system keeps no extent maps");
  if (result == MapResult::kFailed) return notExamined(std::string("cannot read the extent map: ") + std::strerror(error));
  if (isFragmented(count)) return verdict(Outcome::kFragmented, count.pieces);
  return verdict(Outcome::kContiguous);
}

std::string directoryRefusal(const host::OpenedDirectory& opened, dos::DosError error) {
  if (opened.hostError == ELOOP) return "a symbolic link on the way is not followed";
  if (opened.hostError != 0) return std::strerror(opened.hostError);
  return "DOS error " + std::to_string(error);
}

}  // namespace

Examination examineFiles(const std::string& directory, const std::string& pattern) {
  Examination result;
  const std::string shownDirectory = directory.empty() ? "." : directory;
  host::OpenedDirectory opened;
  const dos::DosError error = host::openDirectory(directory.c_str(), &opened);
  host::EntryStatus directoryStatus;
  int statusError = error == dos::kOk ? host::statusOf(opened.fd, "", &directoryStatus) : 0;
  DIR* stream = error == dos::kOk && statusError == 0 ? fdopendir(opened.fd) : nullptr;
  if (stream == nullptr) {
    const std::string why = error != dos::kOk ? directoryRefusal(opened, error)
                                              : std::strerror(statusError != 0 ? statusError : errno);
    if (opened.fd >= 0) close(opened.fd);
    warn("cannot examine the directory " + shownDirectory + ": " + why);
    report(directoryNotExaminedLine());
    return result;
  }
  const int dir = dirfd(stream);
  errno = 0;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (!isDotEntry(entry->d_name) && host::matchesPattern(pattern, host::presentedName(name))) {
      const Verdict found = examineEntry(dir, name, directoryStatus);
      const std::string hostPath = hostJoin(opened.path, name);
      switch (found.outcome) {
        case Outcome::kFragmented:
          report(fragmentedLine(host::toDos(hostPath), found.pieces));
          ++result.fragmented;
          break;
        case Outcome::kNotExamined:
          warn("cannot examine " + host::toDos(hostPath) + ": " + found.why);
          ++result.notExamined;
          break;
        case Outcome::kContiguous:
        case Outcome::kPassedOver:
          break;
      }
    }
    errno = 0;
  }
  const int readError = errno;
  closedir(stream);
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

}  // namespace chkdsk
