// Drives and paths: the DOS view of the host's file system.
// Assumes a POSIX host: one tree from "/", getcwd, chdir, lstat.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace detail {
namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;

// The current directory of a drive whose host path could not be read (the
// directory was removed, or its path is longer than the host gives): the
// process's own, reached only as ".".
constexpr const char kUnreadCurrent[] = ".";

struct Drive {
  bool mapped;              // the letter exists
  std::string root;         // host directory that is the drive's root
  std::string current;      // host path of the drive's current directory, or kUnreadCurrent
};

// The drive table and the current drive, for the life of the process.
struct DriveTable {
  bool started = false;     // startDrives has run
  Drive drives[kDriveCount];
  int current = kDriveC;    // index of the current drive
};

DriveTable table;

void ensureStarted() {
  if (!table.started) startDrives();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDriveLetter(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

int letterIndex(char letter) { return std::toupper(static_cast<unsigned char>(letter)) - 'A'; }

// Collapses repeated "/", "." and ".." of an absolute path without asking the host.
std::string lexicalForm(const std::string& path) {
  std::string out = "/";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string element = path.substr(pos, end - pos);
    if (element == "..") out = parentOf(out);
    else if (!element.empty() && element != ".") out = joinPath(out, element);
    pos = end + 1;
  }
  return out;
}

std::string canonicalRoot(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return lexicalForm(path);
}

// "D=/srv/data;E=/media/usb": letters other than C with an absolute path.
void mapDosDrives(const char* mapping) {
  std::string text = mapping;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
    if (!std::isalpha(static_cast<unsigned char>(item[0]))) continue;
    const int drive = letterIndex(item[0]);
    if (drive == kDriveC) continue;
    const std::string root = canonicalRoot(item.substr(2));
    table.drives[drive] = Drive{true, root, root};
  }
}

bool isWithin(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// "X:\" and the elements below the drive's root, each as the search presents it.
std::string dosView(int drive, const std::string& hostPath) {
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  const std::string& root = table.drives[drive].root;
  size_t pos = root == "/" ? 1 : root.size() + 1;
  bool first = true;
  while (pos < hostPath.size()) {
    size_t end = hostPath.find('/', pos);
    if (end == std::string::npos) end = hostPath.size();
    if (!first) out += '\\';
    out += presentedName(hostPath.substr(pos, end - pos));
    first = false;
    pos = end + 1;
  }
  return out;
}

// 15 for a letter that is not mapped; 152 for a mapped drive whose host
// directory is missing (an unmounted medium), as a drive without its disk.
dos::DosError driveError(const Drive& drive) {
  if (!drive.mapped) return dos::kInvalidDrive;
  struct stat st;
  if (drive.root == "/" || stat(drive.root.c_str(), &st) == 0 || errno != ENOENT) return dos::kOk;
  return dos::kDriveNotReady;
}

}  // namespace

void startDrives() {
  table = DriveTable{};
  table.started = true;
  char cwd[PATH_MAX];
  const std::string current = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : kUnreadCurrent;
  table.drives[kDriveC] = Drive{true, "/", current};
  table.current = kDriveC;
  if (const char* mapping = getenv("DOSDRIVES")) mapDosDrives(mapping);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

const std::string& driveRoot(int drive) {
  ensureStarted();
  return table.drives[drive].root;
}

dos::DosError resolve(const char* dosName, HostName* out) {
  ensureStarted();
  const std::string name(dosName, strnlen(dosName, dos::nameLimit()));
  size_t pos = 0;
  int drive = table.current;
  if (hasDriveLetter(name)) {
    drive = letterIndex(name[0]);
    pos = 2;
  }
  const Drive& d = table.drives[drive];
  if (const dos::DosError error = driveError(d)) return error;
  std::string path = pos < name.size() && isSeparator(name[pos]) ? d.root : d.current;
  while (pos <= name.size()) {
    size_t end = pos;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string element = name.substr(pos, end - pos);
    const bool last = end >= name.size();
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (path == kUnreadCurrent) return dos::kPathNotFound;   // nothing known above it
      if (path != d.root) path = parentOf(path);
      continue;
    }
    const std::string next = joinPath(path, decodeElement(element));
    struct stat st;
    // A missing directory on the way, or a file where one should be, is
    // "path not found"; a missing last name is for the host call to report.
    if (lstat(next.c_str(), &st) != 0 && ((!last && errno == ENOENT) || errno == ENOTDIR))
      return dos::kPathNotFound;
    path = next;
  }
  out->drive = drive;
  out->path = path;
  return dos::kOk;
}

}  // namespace detail

dos::DosError toHost(const char* dosName, std::string* hostPath) {
  detail::HostName resolved;
  const dos::DosError error = detail::resolve(dosName, &resolved);
  if (error == dos::kOk) *hostPath = resolved.path;
  return error;
}

std::string toDos(const std::string& hostPath) {
  detail::ensureStarted();
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    path = detail::joinPath(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/", path);
  }
  path = detail::lexicalForm(path);
  int best = detail::kDriveC;
  for (int drive = 0; drive < detail::kDriveCount; ++drive) {
    const detail::Drive& d = detail::table.drives[drive];
    if (d.mapped && detail::isWithin(path, d.root) &&
        d.root.size() > detail::table.drives[best].root.size())
      best = drive;
  }
  return detail::dosView(best, path);
}

}  // namespace host

namespace dos {

DosError getCurrentDir(char* out, size_t cap) {
  using namespace host::detail;
  ensureStarted();
  const std::string& current = table.drives[table.current].current;
  // Never another directory in its place: the caller is told it has none.
  if (current == kUnreadCurrent) return kPathNotFound;
  const std::string view = dosView(table.current, current);
  if (view.size() >= cap) return kPathNotFound;
  copyOut(view, out, cap);
  return kOk;
}

DosError changeDir(const char* path) {
  using namespace host::detail;
  ensureStarted();
  const std::string name(path, strnlen(path, nameLimit()));
  if (name.empty()) return kOk;
  if (hasDriveLetter(name)) {
    const int drive = letterIndex(name[0]);
    if (const DosError error = driveError(table.drives[drive])) return error;
    table.current = drive;
    // Children start in the current drive's current directory.
    if (chdir(table.drives[drive].current.c_str()) != 0) return host::fromErrno(errno, true);
    if (name.size() == 2) return kOk;
  }
  HostName target;
  DosError error = resolve(name.c_str(), &target);
  if (error != kOk) return error;
  struct stat st;
  if (stat(target.path.c_str(), &st) != 0) return host::fromErrno(errno, true);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  if (chdir(target.path.c_str()) != 0) return host::fromErrno(errno, true);
  table.drives[target.drive].current = target.path;
  return kOk;
}

}  // namespace dos
