// Examining the matching regular files of one directory: each one's extent
// map is counted into pieces, and a file of more than one piece is reported
// under its full DOS-view path.
#include "examine.h"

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
#include "target.h"

namespace chkdsk {

namespace {

// Hidden and system files count too (read-only ones always do); directories
// are left out of the search.
constexpr uint8_t kFileMask = dos::kAttrHidden | dos::kAttrSystem;

// What became of one matching entry.
enum class Outcome { kContiguous, kFragmented, kNoExtentMap, kNotExamined };

// Counts the pieces of the regular file at `hostPath`. Anything else (a
// link, a FIFO, a device) is passed over without being opened, and a link
// is never followed, even if one replaces the file in between.
Outcome examineFile(const std::string& hostPath, uint32_t* pieces) {
  struct stat before;
  if (lstat(hostPath.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
    return Outcome::kNotExamined;
  }
  int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    warn("cannot examine " + host::toDos(hostPath) + ": " + std::strerror(errno));
    return Outcome::kNotExamined;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino) {
    close(fd);
    return Outcome::kNotExamined;
  }
  PieceCount count;
  int error = 0;
  MapResult result = countFilePieces(fd, &count, &error);
  close(fd);
  if (result == MapResult::kNotAvailable) return Outcome::kNoExtentMap;
  if (result == MapResult::kFailed) {
    warn("cannot read the extent map of " + host::toDos(hostPath) + ": " + std::strerror(error));
    return Outcome::kNotExamined;
  }
  *pieces = count.pieces;
  return isFragmented(count) ? Outcome::kFragmented : Outcome::kContiguous;
}

}  // namespace

void examineFiles(const std::string& directory, const std::string& pattern) {
  std::string searched = joinPath(directory, pattern);
  dos::DirSearch search;
  dos::DosError error = dos::firstDirEntry(searched.c_str(), kFileMask, &search);
  if (error != dos::kOk && error != dos::kFileNotFound && error != dos::kNoMoreFiles) {
    fail("Invalid path - " + searched + " (error " + std::to_string(error) + ")", kInvalidTarget);
  }
  uint32_t fragmented = 0;
  bool toldNoMaps = false;
  for (; error == dos::kOk; error = dos::nextDirEntry(&search)) {
    std::string hostPath;
    if (host::toHost(joinPath(directory, search.name).c_str(), &hostPath) != dos::kOk) continue;
    uint32_t pieces = 0;
    switch (examineFile(hostPath, &pieces)) {
      case Outcome::kFragmented:
        report(fragmentedLine(host::toDos(hostPath), pieces));
        ++fragmented;
        break;
      case Outcome::kNoExtentMap:
        if (!toldNoMaps) report(noExtentMapsLine());
        toldNoMaps = true;
        break;
      case Outcome::kContiguous:
      case Outcome::kNotExamined:
        break;
    }
  }
  if (fragmented == 0) report(allContiguousLine());
}

}  // namespace chkdsk
