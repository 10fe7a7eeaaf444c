// The checker's work for one command tail: the target read and resolved,
// the volume summary, then the files of the directory examined.
#include "check.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "examine.h"
#include "output.h"
#include "platform/dos.h"
#include "platform/posix/host.h"
#include "reportlines.h"
#include "target.h"

namespace chkdsk {

namespace {

bool isHostDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host directory that the DOS-view directory part names, in `hostPath`;
// false, with the check failed, when there is none.
bool findHostDirectory(const std::string& directory, std::string* hostPath) {
  dos::DosError error = host::toHost(directoryLookupName(directory).c_str(), hostPath);
  if (error == dos::kInvalidDrive) {
    fail("Invalid drive - " + directory, kInvalidTarget);
    return false;
  }
  if (error != dos::kOk || !isHostDirectory(*hostPath)) {
    fail("Invalid path - " + (directory.empty() ? std::string(".") : directory), kInvalidTarget);
    return false;
  }
  return true;
}

// A last element without wildcards names a directory when there is one of
// that name; otherwise it is the name of the file to examine.
bool namesDirectory(const std::string& target) {
  std::string hostPath;
  return host::toHost(target.c_str(), &hostPath) == dos::kOk && isHostDirectory(hostPath);
}

// The status of a check that examined `examination`.
int statusOf(const Examination& examination) { return examinedAll(examination) ? 0 : kNotAllExamined; }

// What the checks of one process learnt of the mount they last checked a
// directory on. Its figures are read when the first directory there is
// checked and shown for the others: they change as the disk does, which
// nothing reads them for, and a directory on another mount gets figures of
// its own. Its type and unit are the file system's own, which no mount
// changes while it stands (the id of a mount is never given to another
// where the host has such ids).
struct KnownMount {
  bool known = false;       // the fields below have been read
  dev_t device = 0;         // the file system
  uint64_t mount = 0;       // the mount, as a directory's status gives it
  host::detail::MountsAt mounts;   // or, where that was not read, what one reading of the mount table told
  std::string summary;      // its summary lines
  VolumeTraits traits;      // its type's and unit's consequences
};

KnownMount lastMount;
std::mutex lastMountLock;   // checks examined ahead share lastMount

// File systems on which every regular file has an extent map.
bool mapsEveryFile(const struct statfs& fs) {
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC;
}

VolumeTraits traitsOf(const struct statfs& fs) {
  const uint64_t block = static_cast<uint64_t>(fs.f_bsize);
  const uint64_t fragment = fs.f_frsize > 0 ? static_cast<uint64_t>(fs.f_frsize) : block;
  return {mapsEveryFile(fs), block < fragment ? block : fragment};
}

// Whether the directory `opened` lies on the mount `known`.
bool isOn(const KnownMount& known, const host::OpenedDirectory& opened) {
  if (!known.known) return false;
  if (!opened.statusRead) return opened.mounts.isOnTheMountOf(known.mounts);
  return opened.statusError == 0 && !known.mounts.told() && known.device == opened.status.device &&
         known.mount == opened.status.mount;
}

// The summary lines and traits of the file system that holds the open
// directory `opened`; false, with errno set, when its figures cannot be read.
bool mountOf(const host::OpenedDirectory& opened, std::string* summary, VolumeTraits* traits) {
  std::lock_guard<std::mutex> guard(lastMountLock);
  if (isOn(lastMount, opened)) {
    *summary = lastMount.summary;
    *traits = lastMount.traits;
    return true;
  }
  struct statvfs vfs;
  if (fstatvfs(opened.fd, &vfs) != 0) return false;
  *summary = summaryLines(figuresOf(vfs));
  struct statfs fs;
  *traits = fstatfs(opened.fd, &fs) == 0 ? traitsOf(fs) : VolumeTraits{};
  if (!opened.statusRead)
    lastMount = {true, 0, 0, opened.mounts, *summary, *traits};
  else if (opened.statusError == 0)
    lastMount = {true, opened.status.device, opened.status.mount, {}, *summary, *traits};
  return true;
}

// The check of the directory `opened`, which is closed here: the volume
// figures of its own file system, then its matching files.
int checkOpened(const host::OpenedDirectory& opened, const Target& target) {
  std::string summary;
  VolumeTraits traits;
  if (!mountOf(opened, &summary, &traits)) {
    close(opened.fd);
    fail(std::string("cannot read the volume figures: ") + std::strerror(errno), kInvalidTarget);
    return 0;
  }
  report(summary);
  if (target.lastElement.empty()) {
    close(opened.fd);
    return 0;
  }
  const DirectoryStatus known{opened.statusError, opened.status, opened.statusRead, opened.mounts};
  return statusOf(
      examineOpenDirectory(opened.fd, opened.path, shownDirectoryOf(target.directory), target.lastElement, &known,
                           &traits));
}

// Carries out the check; its status unless it failed: 0, or
// kNotAllExamined when something that should have been examined was not.
int checkTarget(const std::string& tail) {
  Arguments arguments = splitArguments(tail);
  if (!arguments.extra.empty()) {
    fail("Too many parameters - " + arguments.extra, kInvalidTarget);
    return 0;
  }
  Target target = splitTarget(arguments.target);
  const bool exactName = host::isExactNamePattern(target.lastElement);
  if (exactName && !host::isWellFormedExactName(target.lastElement)) {
    fail("Invalid file name - " + target.lastElement, kInvalidTarget);
    return 0;
  }
  if (!target.lastElement.empty() && !exactName && !hasWildcard(target.lastElement) &&
      namesDirectory(arguments.target)) {
    target = {arguments.target, ""};
  }

  // Where the directory opens as it stands, no link on the way, its own
  // descriptor gives the volume figures and its entries; anything else
  // takes the way below, which tells what is wrong.
  host::OpenedDirectory opened;
  if (host::openDirectory(target.directory.c_str(), &opened) == dos::kOk) return checkOpened(opened, target);
  if (opened.fd >= 0) close(opened.fd);

  std::string directory;
  if (!findHostDirectory(target.directory, &directory)) return 0;
  struct statvfs vfs;
  if (statvfs(directory.c_str(), &vfs) != 0) {
    fail(std::string("cannot read the volume figures: ") + std::strerror(errno), kInvalidTarget);
    return 0;
  }
  report(summaryLines(figuresOf(vfs)));
  if (target.lastElement.empty()) return 0;
  return statusOf(examineFiles(target.directory, target.lastElement));
}

}  // namespace

int check(const std::string& tail, int out) {
  beginCheck(out);
  const int status = checkTarget(tail);
  const int ended = endCheck();
  return ended != 0 ? ended : status;
}

int checkAhead(const std::string& tail, CapturedCheck* into) {
  captureInto(into);
  into->status = check(tail, -1);
  captureInto(nullptr);
  return into->status;
}

int replayCheck(const CapturedCheck& captured, int out) {
  beginCheck(out);
  for (const CapturedCheck::Piece& piece : captured.pieces) {
    if (piece.warning) warn(piece.text);
    else report(piece.text);
  }
  const int ended = endCheck();
  return ended != 0 ? ended : captured.status;
}

}  // namespace chkdsk
