// Where the work files go when the directory asked for cannot hold them:
// a run in another user's tree, in "/" or on a read-only mount still runs,
// with its work files in the host's directory for temporary files, and the
// user learns of it on standard error.
// Assumes a POSIX host: TMPDIR, /tmp, access and stat on a host path.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace {

// A directory that the user may search and write.
bool isUsableDirectory(const char* path) {
  struct stat st;
  return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         access(path, W_OK | X_OK) == 0;
}

// The host's words for the DOS errors that a directory refuses a new file with.
const char* causeOf(dos::DosError error) {
  switch (error) {
    case dos::kFileNotFound:
    case dos::kPathNotFound: return std::strerror(ENOENT);
    case dos::kAccessDenied: return std::strerror(EACCES);
    case dos::kWriteProtected: return std::strerror(EROFS);
    case dos::kDiskFull: return std::strerror(ENOSPC);
    case dos::kTooManyOpenFiles: return std::strerror(EMFILE);
    case dos::kInvalidDrive: return "no such drive";
    default: return nullptr;
  }
}

std::string shownDirectory(const char* dir) {
  if (dir[0] == '\0') return "the current directory";
  std::string path;
  if (host::toHost(dir, &path) != dos::kOk) path = dir;
  return "the directory " + host::withControlsEscaped(path);
}

}  // namespace

namespace dos {

bool workFilesFallbackDir(char* out, size_t cap) {
  const char* tmpdir = getenv("TMPDIR");
  const char* chosen = isUsableDirectory(tmpdir) ? tmpdir : isUsableDirectory("/tmp") ? "/tmp" : nullptr;
  host::detail::copyOut(chosen != nullptr ? host::toDos(chosen) : "", out, cap);
  return chosen != nullptr;
}

void tellWorkDirRefused(const char* dir, DosError error, const char* instead) {
  std::string line = "veldin: " + shownDirectory(dir) + " cannot hold the work files (";
  const char* cause = causeOf(error);
  line += cause != nullptr ? cause : "DOS error " + std::to_string(error);
  line += ')';
  if (instead[0] != '\0') {
    std::string path;
    if (host::toHost(instead, &path) != kOk) path = instead;
    line += "; they are made in " + host::withControlsEscaped(path);
  } else if (dir[0] == '\0') {
    line += "; name a directory for them with /po";
  }
  host::writeHeldConsole();   // after what the run wrote before it
  fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace dos
