// The host list: the host path of every reported fragmented file, each
// record ended by a NUL, so that `xargs -0` hands exactly those files to a
// host tool.
// Assumes a POSIX host: open, write and stat on a host path.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace {

// Records gathered before they are written: a few writes for a long list.
constexpr size_t kHeldBytes = 65536;

// The one host list of a run.
struct HostList {
  std::string path;   // absolute host path; empty when none was asked for
  int fd = -1;        // open from the start until the scan has written it
  int note = -1;      // its number among the files the process removes at its end
  std::string held;   // records not written yet
};

HostList hostList;

dos::DosError writeHeld() {
  size_t done = 0;
  while (done < hostList.held.size()) {
    const ssize_t n = write(hostList.fd, hostList.held.data() + done, hostList.held.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? host::fromErrno(errno) : dos::DosError{dos::kDiskFull};
    done += static_cast<size_t>(n);
  }
  hostList.held.clear();
  return dos::kOk;
}

}  // namespace

namespace host {

void askForHostList(const std::string& path) {
  hostList.path = path;
  char cwd[PATH_MAX];
  if (!path.empty() && path[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr)
    hostList.path = detail::joinPath(cwd, path);
}

}  // namespace host

namespace dos {

bool hostListAsked() { return !hostList.path.empty(); }

bool hostListExists(char* name, size_t cap) {
  host::detail::copyOut(host::toDos(hostList.path), name, cap);
  struct stat st;
  return lstat(hostList.path.c_str(), &st) == 0;
}

// As a list file is: a link in the list's place is refused, not written
// through (one put there in a directory others may write would aim the
// list at any file the user may change), and a FIFO without a reader is an
// error, never a wait.
// It is made at the start and goes at any end that has not filled it, so
// that a list that is there is a whole scan's. A list that cannot be made
// is named on standard error with the cause.
DosError createHostList() {
  hostList.held.clear();
  const host::detail::Descriptor directory(
      open(host::detail::parentOf(hostList.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  int error = errno;
  const std::string leaf = hostList.path.substr(hostList.path.rfind('/') + 1);
  const sigset_t ends = host::detail::stopSignalsAndBreak();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ends, &before);
  if (directory.valid()) {
    hostList.fd = openat(directory.get(), leaf.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    error = errno;
  }
  if (hostList.fd >= 0) hostList.note = host::detail::noteOwnFile(directory.get(), leaf.c_str(), hostList.fd);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (hostList.fd < 0) {
    host::writeHeldConsole();
    fprintf(stderr, "veldin: cannot make the host list %s: %s\n", host::withControlsEscaped(hostList.path).c_str(),
            std::strerror(error));
    return host::detail::errorFor(error, hostList.path);
  }
  fcntl(hostList.fd, F_SETFL, fcntl(hostList.fd, F_GETFL) & ~O_NONBLOCK);
  return kOk;
}

DosError addToHostList(const char* dosName) {
  std::string path;
  if (const DosError error = host::hostPathOf(dosName, &path)) return error;
  hostList.held += path;
  hostList.held += '\0';
  return hostList.held.size() < kHeldBytes ? DosError{kOk} : writeHeld();
}

DosError closeHostList() {
  const DosError written = writeHeld();
  const int closed = close(hostList.fd);
  hostList.fd = -1;
  if (written != kOk) return written;
  if (closed != 0 && errno != EINTR) return host::fromErrno(errno);
  host::detail::keepOwnFile(hostList.note);
  return kOk;
}

}  // namespace dos
