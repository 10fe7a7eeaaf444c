// Files and handles: a DOS handle is the host file descriptor. A child
// inherits only the standard handles and the held work files, so every file
// opened here closes on exec. CON, NUL and PRN as the last element of a
// name are devices, as on DOS. Every file is reached relative to the
// descriptor of its directory, which the name's resolution opened without
// following a link; a held work file through its own descriptor.
// Assumes Linux: renameat2 with RENAME_NOREPLACE (linkat and unlinkat where
// the file system lacks it), getrandom, /proc/self/fd, /dev/tty, /dev/null.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace dos {
namespace {

using host::detail::copyOut;
using host::detail::errorFor;
using host::detail::HostName;
using host::detail::resolve;

constexpr int kUniqueLength = 8;
constexpr int kUniqueAttempts = 1000;

bool isRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::string uniqueName() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kUniqueLength];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u +
                          static_cast<unsigned>(std::time(nullptr));
    for (int i = 0; i < kUniqueLength; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 3));
  }
  std::string name;
  for (unsigned char b : bytes) name += kAlphabet[b % (sizeof kAlphabet - 1)];
  return name;
}

bool endsWithSeparator(const std::string& dir) {
  if (dir.empty()) return true;
  const char last = dir.back();
  return last == '\\' || last == '/' || last == ':';
}

// The drive number (0 = A:) of the drive holding an open file, C: when the
// host cannot say.
uint16_t driveNumberOf(Handle handle) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return 2;
  target[n] = '\0';
  const std::string view = host::toDos(target);
  return static_cast<uint16_t>(view[0] - 'A');
}

bool isNullDevice(const struct stat& st) {
  struct stat null;
  return stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

// The devices a name can end in. PRN has no printer behind it on the host:
// what is written to it goes where NUL's output goes.
enum class Device { kNone, kConsole, kNull };

Device deviceNamed(const char* name) {
  const std::string text(name, strnlen(name, nameLimit()));
  const size_t separator = text.find_last_of("\\/:");
  const std::string last = separator == std::string::npos ? text : text.substr(separator + 1);
  if (!host::isDeviceName(last)) return Device::kNone;
  return std::toupper(static_cast<unsigned char>(last[0])) == 'C' ? Device::kConsole : Device::kNull;
}

// The console is the controlling terminal, or the standard handle when the
// process has none.
DosError openDevice(Device device, bool writing, Handle* handle) {
  const int flags = (writing ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC;
  int fd = open(device == Device::kConsole ? "/dev/tty" : "/dev/null", flags);
  if (fd < 0 && device == Device::kConsole) fd = fcntl(writing ? kStdOut : kStdIn, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return host::fromErrno(errno);
  *handle = static_cast<Handle>(fd);
  return kOk;
}

// A work file the program holds is reached through its descriptor, not its
// name (see holdFile).
DosError handleOrError(int fd, Handle* handle) {
  if (fd < 0) return host::fromErrno(errno);
  *handle = static_cast<Handle>(fd);
  return kOk;
}

// Opens the file a name means for writing, `mode` adding O_TRUNC or
// O_APPEND. A link as the last element is refused, not written through: one
// swapped in for a work file would aim the write at any file the user may
// change. A FIFO without a reader is an error, never a wait. A file the
// process made for itself (the host list) is no other output's: two outputs
// under one name would be written over each other.
DosError openForWriting(const char* name, int mode, Handle* handle) {
  const int flags = O_WRONLY | O_CREAT | mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (const int fd = host::detail::openHeld(name, flags); fd != -2) return handleOrError(fd, handle);
  HostName target;
  const DosError error = resolve(name, &target);
  if (error != kOk) return error;
  if (const Device device = deviceNamed(name); device != Device::kNone) return openDevice(device, true, handle);
  const int fd = openat(target.parent.get(), target.leaf.c_str(), flags & ~O_TRUNC, 0666);
  if (fd < 0) return errorFor(errno, target.path);
  if (host::detail::ownFileOpenAs(fd) >= 0) {
    close(fd);
    return kAccessDenied;
  }
  // As O_TRUNC would: a FIFO or device keeps what it is.
  struct stat st;
  if ((flags & O_TRUNC) != 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    const int truncateError = errno;
    close(fd);
    return errorFor(truncateError, target.path);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = static_cast<Handle>(fd);
  return kOk;
}

DosError renameWithoutReplacing(const HostName& from, const HostName& to) {
  const int fromDir = from.parent.get(), toDir = to.parent.get();
  const char* fromLeaf = from.leaf.c_str();
  const char* toLeaf = to.leaf.c_str();
  if (renameat2(fromDir, fromLeaf, toDir, toLeaf, RENAME_NOREPLACE) == 0) return kOk;
  if (errno != EINVAL && errno != ENOSYS) {
    if (errno == EEXIST) return kAccessDenied;
    return errorFor(errno, from.path);
  }
  // No RENAME_NOREPLACE here: link refuses an existing target by itself.
  if (linkat(fromDir, fromLeaf, toDir, toLeaf, 0) == 0) {
    unlinkat(fromDir, fromLeaf, 0);
    return kOk;
  }
  if (errno == EEXIST) return kAccessDenied;
  struct stat st;
  if (fstatat(toDir, toLeaf, &st, AT_SYMLINK_NOFOLLOW) == 0) return kAccessDenied;
  if (renameat(fromDir, fromLeaf, toDir, toLeaf) == 0) return kOk;
  return errorFor(errno, from.path);
}

// A handle that another program left non-blocking (a terminal or pipe
// shared with it) is waited on until it is ready: EAGAIN means "not yet",
// never a failed transfer.
bool waitWhenNotReady(Handle handle, short events) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  struct pollfd wait {handle, events, 0};
  while (poll(&wait, 1, -1) < 0 && errno == EINTR) {}
  return true;
}

// Makes the file `name` in the open directory `dir`, which must not have
// it, and notes it as the process's own: no end of the process comes in
// between, so whatever ends it later removes the file.
int makeOwnFile(int dir, const std::string& name) {
  const sigset_t ends = host::detail::stopSignalsAndBreak();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ends, &before);
  const int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  const int error = errno;
  if (fd >= 0) host::detail::noteOwnFile(dir, name.c_str(), fd);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

}  // namespace

DosError createUnique(const char* dir, char* fullName, size_t cap, Handle* handle) {
  const std::string dosDir(dir, strnlen(dir, nameLimit()));
  HostName target;
  DosError error = resolve(dosDir.c_str(), &target);
  if (error != kOk) return error;
  host::detail::Descriptor directory;
  error = host::detail::openAsDirectory(target, O_PATH, &directory);
  if (error != kOk) return error;
  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    const std::string name = uniqueName();
    const std::string path = host::detail::joinPath(target.path, name);
    // Only the user may read or write it, whatever the umask: in a directory
    // others may write, the command file's lines are still the run's own.
    const int fd = makeOwnFile(directory.get(), name);
    if (fd >= 0) {
      copyOut(dosDir + (endsWithSeparator(dosDir) ? "" : "\\") + name, fullName, cap);
      *handle = static_cast<Handle>(fd);
      return kOk;
    }
    if (errno != EEXIST) return errorFor(errno, path);
  }
  return kAccessDenied;
}

DosError openRead(const char* name, Handle* handle) {
  if (const int fd = host::detail::openHeld(name, O_RDONLY | O_NOCTTY); fd != -2) return handleOrError(fd, handle);
  HostName target;
  const DosError error = resolve(name, &target);
  if (error != kOk) return error;
  if (const Device device = deviceNamed(name); device != Device::kNone) return openDevice(device, false, handle);
  // Never wait here for a FIFO's writer or a device.
  const int fd = openat(target.parent.get(), target.leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errorFor(errno, target.path);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = static_cast<Handle>(fd);
  return kOk;
}

DosError createFile(const char* name, Handle* handle) { return openForWriting(name, O_TRUNC, handle); }

DosError closeHandle(Handle handle) {
  if (close(handle) != 0 && errno != EINTR) return host::fromErrno(errno);
  return kOk;
}

DosError readHandle(Handle handle, void* buffer, uint16_t count, uint16_t* got) {
  // A prompt is on the screen before its answer is read; no one answers
  // through a regular file, so a batch file's lines are read with the
  // screen's writes still held.
  if (!isRegularFile(handle)) host::writeHeldConsole();
  host::writeGatheredAppends();      // a file read has all that was written to it
  uint16_t total = 0;
  while (total < count) {
    const ssize_t n = read(handle, static_cast<char*>(buffer) + total, count - total);
    if (n < 0 && (errno == EINTR || waitWhenNotReady(handle, POLLIN))) continue;
    if (n < 0) {
      *got = total;
      return host::fromErrno(errno);
    }
    if (n == 0) break;
    total = static_cast<uint16_t>(total + n);
  }
  *got = total;
  return kOk;
}

DosError writeHandle(Handle handle, const void* buffer, uint16_t count, uint16_t* written) {
  if (DosError held = kOk; host::detail::gatherAppend(handle, buffer, count, &held) ||
                           host::detail::holdConsoleWrite(handle, buffer, count, &held)) {
    *written = held == kOk ? count : 0;
    return held;
  }
  host::detail::writeGatheredAppendsBefore(handle);
  uint16_t total = 0;
  while (total < count) {
    const ssize_t n = write(handle, static_cast<const char*>(buffer) + total, count - total);
    if (n < 0 && (errno == EINTR || waitWhenNotReady(handle, POLLOUT))) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // disk full
    if (n < 0) {
      *written = total;
      return host::fromErrno(errno);
    }
    if (n == 0) break;
    total = static_cast<uint16_t>(total + n);
  }
  *written = total;
  return kOk;
}

DosError deviceInfo(Handle handle, uint16_t* word) {
  struct stat st;
  if (fstat(handle, &st) != 0) return host::fromErrno(errno);
  if (!S_ISCHR(st.st_mode)) {
    *word = driveNumberOf(handle);
    return kOk;
  }
  if (isatty(handle)) *word = 0x80D3;          // console in and out
  else if (isNullDevice(st)) *word = 0x8084;   // the null device
  else *word = 0x80A0;                         // another character device
  return kOk;
}

DosError renameFile(const char* from, const char* to) {
  HostName source;
  HostName target;
  DosError error = resolve(from, &source);
  if (error != kOk) return error;
  error = resolve(to, &target);
  if (error != kOk) return error;
  if (source.drive != target.drive) return kNotSameDevice;
  // A device is no entry to rename, nor a name a file can take.
  if (deviceNamed(from) != Device::kNone || deviceNamed(to) != Device::kNone) return kAccessDenied;
  error = renameWithoutReplacing(source, target);
  if (error != kOk) return error;
  // A held work file's name may have been made to stand for another file
  // before the rename (a work file given its extension, a command file
  // kept): what now bears the new name must be the held file itself, or a
  // file of someone else's would be kept or run under it.
  const int toDir = target.parent.get();
  if (host::detail::isOtherThanHeld(from, toDir, target.leaf.c_str()) ||
      host::detail::isOtherThanHeld(to, toDir, target.leaf.c_str())) {
    unlinkat(toDir, target.leaf.c_str(), 0);
    return kAccessDenied;
  }
  return kOk;
}

DosError eraseFile(const char* name) {
  HostName target;
  const DosError error = resolve(name, &target);
  if (error != kOk) return error;
  if (deviceNamed(name) != Device::kNone) return kAccessDenied;
  struct stat st;
  if (fstatat(target.parent.get(), target.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errorFor(errno, target.path);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (unlinkat(target.parent.get(), target.leaf.c_str(), 0) != 0) return errorFor(errno, target.path);
  return kOk;
}

}  // namespace dos

namespace host {

dos::DosError openAppend(const char* dosName, int* fd) {
  dos::Handle handle = -1;
  const dos::DosError error = dos::openForWriting(dosName, O_APPEND, &handle);
  *fd = handle;
  return error;
}

}  // namespace host
