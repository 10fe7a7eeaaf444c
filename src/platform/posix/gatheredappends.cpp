// Writes to one appended file gathered in memory: an interpreter appends
// to its listing on every line, two writes a directory, and a write to a
// file costs more than the line's own work. What is held is written when
// 32 KiB have gathered, at the first write after it is 50 ms old, before
// anything else is written to a file or read, before the file's own
// directory is opened for examination, on a break or a stop, and when the
// program says so or ends: so no one who looks at the file, the program
// itself included, sees it otherwise than written line by line, except an
// outside reader during those 50 ms.
// Assumes a POSIX host whose regular files take writes without a signal
// cutting them short; one thread writes.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/posix/internal.h"

namespace host::detail {
namespace {

constexpr size_t kGatheredCapacity = 32 * 1024;
constexpr auto kLongestFileHold = std::chrono::milliseconds(50);

// The one file whose writes are held.
struct GatheredAppends {
  int fd = -1;                                    // the file, -1 while none is held
  dev_t folderDevice = 0;                         // its directory's file system
  ino_t folderInode = 0;                          // and number there
  bool folderKnown = false;                       // the two above were read
  char bytes[kGatheredCapacity];                  // held, in order
  std::atomic<size_t> count{0};                   // bytes held; a break writes these
  std::chrono::steady_clock::time_point since;    // when the first of them came
};

GatheredAppends heldFile;

// On a thread that examines ahead of the program, set when it opened the
// held file's directory, which it must then leave to the program.
thread_local bool* sawHeldFolder = nullptr;

bool isHeldFolder(const GatheredAppends& file, int directory) {
  struct stat st;
  return !file.folderKnown || fstat(directory, &st) != 0 ||
         (st.st_dev == file.folderDevice && st.st_ino == file.folderInode);
}

// Every signal that writes the held bytes on its way out is kept off while
// the program writes them itself, so no byte is written twice.
class SignalsHeldOff {
 public:
  SignalsHeldOff() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeldOff() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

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
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return;
  writeHeld(heldFile);
}

bool writeGatheredAppendsBeforeExamining(int directory) {
  GatheredAppends& file = heldFile;
  if (sawHeldFolder != nullptr) {
    if (file.fd < 0 || !isHeldFolder(file, directory)) return true;
    *sawHeldFolder = true;
    return false;
  }
  if (file.count.load(std::memory_order_relaxed) == 0) return true;
  if (isHeldFolder(file, directory)) writeHeld(file);
  return true;
}

}  // namespace host::detail

namespace host {

dos::DosError gatherAppendsTo(int fd, const char* dosName) {
  detail::GatheredAppends& file = detail::heldFile;
  const dos::DosError error = releaseGatheredAppends();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return error;
  file.folderKnown = false;
  detail::HostName target;
  if (detail::resolve(dosName, &target) == dos::kOk && target.parent.valid() &&
      fstat(target.parent.get(), &st) == 0) {
    file.folderDevice = st.st_dev;
    file.folderInode = st.st_ino;
    file.folderKnown = true;
  }
  file.fd = fd;
  return error;
}

dos::DosError writeGatheredAppends() { return detail::writeHeld(detail::heldFile); }

dos::DosError releaseGatheredAppends() {
  const dos::DosError error = writeGatheredAppends();
  detail::heldFile.fd = -1;
  return error;
}

void markExaminationsAhead(bool* seen) { detail::sawHeldFolder = seen; }

void writeGatheredAppendsOnBreak() {
  detail::GatheredAppends& file = detail::heldFile;
  if (file.fd < 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  detail::writeOutHeld(file);
  file.count.store(0, std::memory_order_relaxed);
}

}  // namespace host
