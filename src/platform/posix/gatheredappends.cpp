// Writes to one appended file gathered in memory: an interpreter appends
// to its listing on every line, two writes a directory, and a write to a
// file costs more than the line's own work. What is held is written when
// 32 KiB have gathered, at the first write after it is 50 ms old, before
// anything else is written to a file or read, before the file's own
// directory is opened for examination, on a break or a stop, and when the
// program says so or ends: so no one who looks at the file, the program
// itself included, sees it otherwise than written line by line, except an
// outside reader during those 50 ms. A thread that examines directories
// ahead of the program writes nothing: the held file's directory, and
// those of the program's own output files, are held as changing
// (aheadpool.h), so that what such a thread read there does not stand.
// Assumes a POSIX host whose regular files take writes without a signal
// cutting them short; one thread writes: the workers of the pool
// (aheadpool.h) write nothing, and a line that writes otherwise than to the
// listing runs with the pool drained. Linux's /proc/self/fd tells the name
// of an open file.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/aheadpool.h"
#include "platform/posix/internal.h"

namespace host::detail {
namespace {

constexpr size_t kGatheredCapacity = 32 * 1024;
constexpr auto kLongestFileHold = std::chrono::milliseconds(50);

// A directory, as its status tells it apart from every other.
struct FolderId {
  dev_t device = 0;     // its file system
  ino_t inode = 0;      // and number there
  bool known = false;   // the two above were read
};

// The one file whose writes are held.
struct GatheredAppends {
  int fd = -1;                                    // the file, -1 while none is held
  ino_t inode = 0;                                // its number on its file system
  FolderId folder;                                // its directory
  char bytes[kGatheredCapacity];                  // held, in order
  std::atomic<size_t> count{0};                   // bytes held; a break writes these
  std::chrono::steady_clock::time_point since;    // when the first of them came
};

GatheredAppends heldFile;

bool isFolder(const FolderId& folder, const struct stat& st) {
  return folder.known && st.st_dev == folder.device && st.st_ino == folder.inode;
}

// The held file's directory, or any when that cannot be told.
bool isHeldFolder(const GatheredAppends& file, const struct stat& st) {
  return !file.folder.known || isFolder(file.folder, st);
}

bool isHeldFolder(const GatheredAppends& file, int directory, const EntryStatus* status) {
  if (!file.folder.known) return true;
  if (status != nullptr) return status->device == file.folder.device && status->inode == file.folder.inode;
  struct stat st;
  return fstat(directory, &st) != 0 || isHeldFolder(file, st);
}

// On a thread that records what it looks at, notes the directory.
bool noteLookedAt(int directory, const EntryStatus* status) {
  if (status != nullptr) return ahead::noteLookedAt(status->device, status->inode, true);
  struct stat st;
  const bool known = fstat(directory, &st) == 0;
  return ahead::noteLookedAt(known ? st.st_dev : 0, known ? st.st_ino : 0, known);
}

// The directory that holds the regular file open as `fd`, from the name
// the host gives the descriptor: false for a file of no name or of more
// than one (which would lie in more directories), or a name that no longer
// leads to the file.
bool folderOfFile(int fd, FolderId* folder) {
  struct stat file;
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_nlink != 1) return false;
  std::string path;
  if (!pathOfOpenFile(fd, file, &path)) return false;
  struct stat parent;
  if (stat(parentOf(path).c_str(), &parent) != 0) return false;
  *folder = {parent.st_dev, parent.st_ino, true};
  return true;
}

// Writes all held bytes; 0 or the errno of the failure. Safe in a signal
// handler.
int writeOutHeld(GatheredAppends& file) {
  const char* bytes = file.bytes;
  size_t left = file.count.load(std::memory_order_relaxed);
  while (left > 0) {
    const ssize_t n = write(file.fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

dos::DosError writeHeld(GatheredAppends& file) {
  if (file.count.load(std::memory_order_relaxed) == 0) return dos::kOk;
  int error;
  {
    const SignalsHeldOff quiet;
    error = writeOutHeld(file);
    file.count.store(0, std::memory_order_relaxed);
  }
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return dos::kDiskFull;
  if (error != 0) return host::fromErrno(error);
  return dos::kOk;
}

}  // namespace

bool gatherAppend(int fd, const void* buffer, uint16_t count, dos::DosError* error) {
  GatheredAppends& file = heldFile;
  if (fd < 0 || fd != file.fd) return false;
  *error = dos::kOk;
  const size_t held = file.count.load(std::memory_order_relaxed);
  const bool old = held > 0 && std::chrono::steady_clock::now() - file.since >= kLongestFileHold;
  if (old || held + count > kGatheredCapacity) *error = writeHeld(file);
  if (*error != dos::kOk) return true;
  const size_t now = file.count.load(std::memory_order_relaxed);
  if (now == 0) file.since = std::chrono::steady_clock::now();
  std::memcpy(file.bytes + now, buffer, count);
  std::atomic_signal_fence(std::memory_order_release);
  file.count.store(now + count, std::memory_order_relaxed);
  return true;
}

void writeGatheredAppendsBefore(int fd) {
  if (fd == heldFile.fd || heldFile.count.load(std::memory_order_relaxed) == 0) return;
  // A device (the null device, a printer) is no file that shows the order.
  if (kindOfHandle(fd).device) return;
  writeHeld(heldFile);
}

void writeGatheredAppendsBeforeExamining(int directory, const EntryStatus* status) {
  if (noteLookedAt(directory, status)) return;
  GatheredAppends& file = heldFile;
  if (file.count.load(std::memory_order_relaxed) == 0) return;
  if (isHeldFolder(file, directory, status)) writeHeld(file);
}

}  // namespace host::detail

namespace host {

dos::DosError gatherAppendsTo(int fd, const char* dosName) {
  detail::GatheredAppends& file = detail::heldFile;
  const dos::DosError error = releaseGatheredAppends();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return error;
  file.inode = st.st_ino;
  file.folder = {};
  // A file of more names than one lies in more directories: none is told,
  // so that every one counts as its directory.
  detail::HostName target;
  if (st.st_nlink == 1 && detail::resolve(dosName, &target) == dos::kOk && target.parent.valid() &&
      fstat(target.parent.get(), &st) == 0)
    file.folder = {st.st_dev, st.st_ino, true};
  file.fd = fd;
  ahead::holdChanging(ahead::Changing::kGatheredFile, file.folder.device, file.folder.inode, file.folder.known);
  return error;
}

dos::DosError writeGatheredAppends() { return detail::writeHeld(detail::heldFile); }

// An inode number alike on another file system only costs a write early.
void writeGatheredAppendsBeforeExaminingFile(uint64_t inode) {
  detail::GatheredAppends& file = detail::heldFile;
  if (ahead::onProgramsOwnWork() && file.fd >= 0 && file.inode == inode) detail::writeHeld(file);
}

dos::DosError releaseGatheredAppends() {
  const dos::DosError error = writeGatheredAppends();
  detail::heldFile.fd = -1;
  ahead::clearChanging(ahead::Changing::kGatheredFile);
  return error;
}

bool holdFoldersOfOutputsAsChanging(const std::vector<int>& fds) {
  constexpr ahead::Changing kSlots[] = {ahead::Changing::kOutput, ahead::Changing::kError};
  for (const ahead::Changing slot : kSlots) ahead::clearChanging(slot);
  if (fds.size() > sizeof kSlots / sizeof kSlots[0]) return false;
  detail::FolderId folders[sizeof kSlots / sizeof kSlots[0]];
  for (size_t i = 0; i < fds.size(); ++i)
    if (!detail::folderOfFile(fds[i], &folders[i])) return false;
  for (size_t i = 0; i < fds.size(); ++i)
    ahead::holdChanging(kSlots[i], folders[i].device, folders[i].inode, true);
  return true;
}

void writeGatheredAppendsOnBreak() {
  detail::GatheredAppends& file = detail::heldFile;
  if (file.fd < 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  detail::writeOutHeld(file);
  file.count.store(0, std::memory_order_relaxed);
}

}  // namespace host
