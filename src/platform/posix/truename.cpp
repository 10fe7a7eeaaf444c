// Full names: a DOS-view name as the host resolves it, given back in the DOS
// view, the form in which the checker names the files it reports; and the
// full name of the file that standard output goes to.
// Assumes the host backend's own resolution (toHost) and view (toDos), and
// Linux's /proc/self/fd.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host::detail {

bool pathOfOpenFile(int fd, const struct stat& opened, std::string* path) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target - 1 || target[0] != '/') return false;
  target[n] = '\0';
  struct stat named;
  if (lstat(target, &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return false;
  *path = target;
  return true;
}

}  // namespace host::detail

namespace dos {

DosError trueName(const char* name, char* out, size_t cap) {
  std::string hostPath;
  const DosError error = host::toHost(name, &hostPath);
  host::detail::copyOut(error == kOk ? host::toDos(hostPath) : std::string(), out, cap);
  return error;
}

bool standardOutputName(char* out, size_t cap) {
  host::detail::copyOut("", out, cap);
  struct stat opened;
  if (fstat(STDOUT_FILENO, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink == 0) return false;
  std::string path;
  if (!host::detail::pathOfOpenFile(STDOUT_FILENO, opened, &path)) return false;
  host::detail::copyOut(host::toDos(path), out, cap);
  return true;
}

}  // namespace dos
