// What the POSIX backend's files share among themselves; not for the programs.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/dos.h"

namespace host::detail {

// A DOS-view name resolved to the host: the drive it lies on (0 = A:) and
// the host path it means.
struct HostName {
  int drive;                // drive index, 0 for A:
  std::string path;         // absolute host path, no trailing "/" but at "/"
};

// Resolves a DOS-view name as toHost does, keeping the drive.
dos::DosError resolve(const char* dosName, HostName* out);

// The host directory that is the root of `drive`.
const std::string& driveRoot(int drive);

// "dir/name", without doubling the "/" of the host root.
std::string joinPath(const std::string& dir, const std::string& name);

// The directory that holds an absolute host path; "/" for "/" itself.
std::string parentOf(const std::string& path);

// Copies `text` to a caller's buffer of `cap` bytes, cut to fit and
// NUL-terminated.
inline void copyOut(const std::string& text, char* out, size_t cap) {
  if (cap == 0) return;
  const size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The DOS error for a host errno met on `hostPath`: a missing name is 2 when
// its directory exists and 3 when it does not.
dos::DosError errorFor(int error, const std::string& hostPath);

// The host name that one element of a DOS-view path means. An element in
// the form presentedName gives (every "~" starting an upper-case "~HH" of a
// byte that the encoder escapes at that place) is decoded; any other element
// is a host name as it stands, "~" and all. Reads nothing from the disk.
std::string decodeElement(const std::string& element);

// DOS attribute bits of the entry at `hostPath`, from its lstat and the
// device of the directory that holds it.
uint8_t attributesOf(const std::string& hostPath, const struct stat& entry, dev_t parentDevice);

// A name's two fields as DOS sees them.
struct NameParts {
  std::string base;         // before the last dot
  std::string extension;    // after it
  bool hasDot;              // there is a dot between them
};

// "." and ".." are names without an extension; a leading dot (".profile")
// belongs to the name, not to an extension.
NameParts splitName(const std::string& name);

// DOS "*" and "?" matching of a name against a pattern, letters in either case.
bool wildcardMatches(const std::string& pattern, const std::string& name);

// Puts the terminal back as it was if readKey left it raw; safe in a
// signal handler.
void restoreTerminal();

// Fills the drive table from DOSDRIVES and the host's current directory.
void startDrives();

}  // namespace host::detail
