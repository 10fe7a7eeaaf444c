// Where the running program and its companions cmdproc and chkdsk.com lie.
// Assumes Linux: /proc/self/exe.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/processstate.h"

namespace host {

std::string detail::findProgramDir(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    return detail::parentOf(path);
  }
  if (argv0 != nullptr && realpath(argv0, path) != nullptr) return detail::parentOf(path);
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : "/";
}

// Installed, the companions have a directory of their own, found from the
// program's by the path that the build gives; in the build tree they stand
// beside it.
std::string detail::findCompanionDir(const std::string& ownDir) {
  const std::string installed = std::string(VELDIN_COMPANION_DIR).rfind('/', 0) == 0
                                    ? std::string(VELDIN_COMPANION_DIR)
                                    : detail::joinPath(ownDir, VELDIN_COMPANION_DIR);
  char path[PATH_MAX];
  struct stat st;
  if (realpath(installed.c_str(), path) != nullptr &&
      stat(detail::joinPath(path, "cmdproc").c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return path;
  return ownDir;
}

std::string programDir() { return detail::process.programDir; }

std::string companionDir() { return detail::process.companionDir; }

}  // namespace host
