// Drives and paths: the DOS view of the host's file system. Each drive's
// root is opened once at start, links in its path followed; below it every
// element is opened from the root's descriptor without following a link.
// Assumes Linux: one tree from "/", openat with O_PATH, O_NOFOLLOW and
// O_DIRECTORY, fchdir, getcwd; openat2 (5.6) where the kernel has it, which
// resolves a whole path in one call under the same rule. The drive table
// changes only on the program's thread, at the start and at a change of
// directory (the interpreter's cd, a line that runs with the pool of
// workers drained, aheadpool.h): workers only read it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/aheadpool.h"
#include "platform/posix/host.h"
#include "platform/posix/internal.h"
#include "platform/posix/walkahead.h"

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
  bool mapped = false;      // the letter exists
  std::string root;         // host directory that is the drive's root
  std::string current;      // host path of the drive's current directory, or kUnreadCurrent
  Descriptor rootHandle;    // the root, opened at start (or once it appears)
};

// The drive table and the current drive, for the life of the process.
struct DriveTable {
  bool started = false;     // startDrives has run
  Drive drives[kDriveCount];
  int current = kDriveC;    // index of the current drive
};

// Never destroyed: a worker that reads ahead may still open through a
// drive's root while the process ends.
DriveTable& table = *new DriveTable;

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

void mapDrive(Drive& drive, std::string root, std::string current) {
  drive.mapped = true;
  drive.root = std::move(root);
  drive.current = std::move(current);
  drive.rootHandle.reset();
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
    mapDrive(table.drives[drive], root, root);
  }
}

// The drive's root, opened the first time it is there: a medium may come
// after the start. Links in the root's own path are followed, so a drive
// mapped onto a linked directory stays usable; -1 with errno set when the
// root cannot be opened.
int rootHandleOf(Drive& drive) {
  if (!drive.rootHandle.valid())
    drive.rootHandle.reset(open(drive.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return drive.rootHandle.get();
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
dos::DosError driveError(Drive& drive) {
  if (!drive.mapped) return dos::kInvalidDrive;
  if (rootHandleOf(drive) < 0 && errno == ENOENT) return dos::kDriveNotReady;
  return dos::kOk;
}

// The elements of a host path below `root`.
void addHostElements(const std::string& root, const std::string& path, std::vector<std::string>* out) {
  size_t pos = root == "/" ? 1 : root.size() + 1;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) out->emplace_back(path, pos, end - pos);
    pos = end + 1;
  }
}

// A route rarely has more elements than this: the vector is made once.
constexpr size_t kUsualDepth = 16;

}  // namespace

dos::DosError routeOf(const char* dosName, Route* out, int* hostError) {
  ensureStarted();
  const std::string name(dosName, strnlen(dosName, dos::nameLimit()));
  size_t pos = 0;
  int drive = table.current;
  if (hasDriveLetter(name)) {
    drive = letterIndex(name[0]);
    pos = 2;
  }
  Drive& d = table.drives[drive];
  if (const dos::DosError error = driveError(d)) return error;
  if (rootHandleOf(d) < 0) {
    *hostError = errno;
    return host::fromErrno(errno, true);
  }

  // "." and ".." are taken by the name's text, never above the root; a
  // current directory whose path could not be read has nothing known above.
  const bool fromRoot = pos < name.size() && isSeparator(name[pos]);
  out->drive = drive;
  out->fromUnreadCurrent = !fromRoot && d.current == kUnreadCurrent;
  out->elements.clear();
  out->elements.reserve(kUsualDepth);
  if (!fromRoot && !out->fromUnreadCurrent) addHostElements(d.root, d.current, &out->elements);
  while (pos <= name.size()) {
    size_t end = pos;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string_view element(name.data() + pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!out->elements.empty()) out->elements.pop_back();
      else if (out->fromUnreadCurrent) return dos::kPathNotFound;
      continue;
    }
    out->elements.push_back(decodeElement(std::string(element)));
  }
  return dos::kOk;
}

namespace {

// `start` followed by the route's first `count` elements.
std::string pathBelow(std::string start, const Route& route, size_t count) {
  size_t length = start.size();
  for (size_t i = 0; i < count; ++i) length += 1 + route.elements[i].size();
  start.reserve(length);
  for (size_t i = 0; i < count; ++i) {
    if (start != "/") start += '/';
    start += route.elements[i];
  }
  return start;
}

// The host path of the route's first `count` elements.
std::string hostPathOf(const Route& route, size_t count) {
  return pathBelow(route.fromUnreadCurrent ? kUnreadCurrent : table.drives[route.drive].root, route, count);
}

}  // namespace

// Asked after the route was opened: its drive's root is open by then.
std::string kernelPathOf(const Route& route) {
  if (route.fromUnreadCurrent) return "";
  const Drive& drive = table.drives[route.drive];
  if (!drive.rootHandle.valid()) return "";
  std::string root = kernelNameOf(drive.rootHandle.get());
  if (root.empty()) return "";
  return pathBelow(std::move(root), route, route.elements.size());
}

namespace {

// The DOS error for a directory that openat refused: a link, a file or a
// missing name is "path not found"; `hostError` tells a link (ELOOP) from
// the rest.
dos::DosError refusedDirectory(int error, int dir, const std::string& name, int* hostError) {
  struct stat st;
  if (error == ENOTDIR && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    error = ELOOP;
  *hostError = error;
  return host::fromErrno(error, true);
}

// Whether the kernel resolves a whole path beneath a directory with no
// link followed (openat2, Linux 5.6); learnt at the first refusal.
std::atomic<bool> kernelResolvesBeneath{true};

// The first `count` elements of the route opened in one call, no link
// followed on the way or at the end, nothing above the start reachable.
// -1 when the kernel refuses, for whatever reason: the caller then goes
// element by element, which tells exactly why.
int openBeneath(int start, const Route& route, size_t count, int how) {
  if (!kernelResolvesBeneath) return -1;
  std::string relative;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) relative += '/';
    relative += route.elements[i];
  }
  struct open_how request {};
  request.flags = static_cast<uint64_t>(how);
  request.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const long fd = syscall(SYS_openat2, start, relative.c_str(), &request, sizeof request);
  if (fd < 0 && errno == ENOSYS) kernelResolvesBeneath = false;
  return static_cast<int>(fd);
}

}  // namespace

dos::DosError openElements(const Route& route, size_t count, int flags, Descriptor* out, int* hostError) {
  Descriptor unreadCurrent;
  int start = rootHandleOf(table.drives[route.drive]);
  if (route.fromUnreadCurrent) {
    unreadCurrent.reset(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    start = unreadCurrent.get();
  }
  if (start < 0) {
    *hostError = errno;
    return host::fromErrno(errno, true);
  }
  const int how = flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (count == 0) {
    const int fd = flags == O_PATH ? fcntl(start, F_DUPFD_CLOEXEC, 0) : openat(start, ".", how);
    if (fd < 0) {
      *hostError = errno;
      return host::fromErrno(errno, true);
    }
    out->reset(fd);
    return dos::kOk;
  }
  if (const int fd = openBeneath(start, route, count, how); fd >= 0) {
    out->reset(fd);
    return dos::kOk;
  }
  Descriptor dir(fcntl(start, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) {
    *hostError = errno;
    return host::fromErrno(errno, true);
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string& element = route.elements[i];
    const int next = openat(dir.get(), element.c_str(), i + 1 == count ? how : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return refusedDirectory(errno, dir.get(), element, hostError);
    dir.reset(next);
  }
  *out = std::move(dir);
  return dos::kOk;
}

namespace {

// One "D:\sub" of DOSCURRENT: a mapped drive other than C:, from its
// root, a directory there; anything else leaves the drive at its root.
void takeCurrentDirectory(const std::string& item) {
  if (!hasDriveLetter(item) || item.size() < 3 || !isSeparator(item[2])) return;
  const int drive = letterIndex(item[0]);
  if (drive == kDriveC || driveError(table.drives[drive]) != dos::kOk) return;
  HostName target;
  Descriptor directory;
  if (openWholeDirectory(item.c_str(), O_PATH, &directory, &target) != dos::kOk) return;
  table.drives[drive].current = target.path;
}

void takeCurrentDirectories(const char* list) {
  const std::string text = list;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    takeCurrentDirectory(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

}  // namespace

void startDrives() {
  // No worker may read through the drives of the table being replaced.
  host::ahead::drain();
  table = DriveTable{};
  table.started = true;
  char cwd[PATH_MAX];
  const std::string current = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : kUnreadCurrent;
  mapDrive(table.drives[kDriveC], "/", current);
  table.current = kDriveC;
  if (const char* mapping = getenv("DOSDRIVES")) mapDosDrives(mapping);
  for (Drive& drive : table.drives)
    if (drive.mapped) rootHandleOf(drive);
  if (const char* list = getenv("DOSCURRENT")) takeCurrentDirectories(list);
}

std::string currentDirectoriesEntry() {
  ensureStarted();
  std::string entry = "DOSCURRENT=";
  bool first = true;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const Drive& d = table.drives[drive];
    if (drive == kDriveC || !d.mapped || d.current == kUnreadCurrent || d.current == d.root) continue;
    if (!first) entry += ';';
    entry += dosView(drive, d.current);
    first = false;
  }
  return entry;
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
  Route route;
  if (const dos::DosError error = routeOf(dosName, &route, &out->hostError)) return error;
  const size_t count = route.elements.size();
  const size_t above = count == 0 ? 0 : count - 1;
  if (const dos::DosError error = openElements(route, above, O_PATH, &out->parent, &out->hostError)) return error;
  out->drive = route.drive;
  out->path = hostPathOf(route, count);
  out->leaf = count == 0 ? "." : route.elements[count - 1];
  return dos::kOk;
}

dos::DosError openAsDirectory(HostName& name, int flags, Descriptor* directory) {
  const int fd = openat(name.parent.get(), name.leaf.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refusedDirectory(errno, name.parent.get(), name.leaf, &name.hostError);
  directory->reset(fd);
  return dos::kOk;
}

dos::DosError openWholeDirectory(const char* dosName, int flags, Descriptor* directory, HostName* out,
                                 Route* route) {
  Route own;
  Route& way = route != nullptr ? *route : own;
  if (const dos::DosError error = routeOf(dosName, &way, &out->hostError)) return error;
  const size_t count = way.elements.size();
  out->drive = way.drive;
  out->path = hostPathOf(way, count);
  out->leaf = count == 0 ? "." : way.elements[count - 1];
  return openElements(way, count, flags, directory, &out->hostError);
}

}  // namespace detail

dos::DosError toHost(const char* dosName, std::string* hostPath) {
  detail::HostName resolved;
  const dos::DosError error = detail::resolve(dosName, &resolved);
  if (error == dos::kOk) *hostPath = resolved.path;
  return error;
}

dos::DosError hostPathOf(const char* dosName, std::string* hostPath) {
  detail::Route route;
  int hostError = 0;
  if (const dos::DosError error = detail::routeOf(dosName, &route, &hostError)) return error;
  *hostPath = detail::hostPathOf(route, route.elements.size());
  return dos::kOk;
}

dos::DosError openDirectory(const char* dosName, OpenedDirectory* out) {
  detail::HostName resolved;
  detail::Descriptor directory;
  detail::Route route;
  const dos::DosError error = detail::openWholeDirectory(dosName, O_RDONLY, &directory, &resolved, &route);
  out->hostError = resolved.hostError;
  out->path = resolved.path;
  if (error != dos::kOk) return error;
  // Where a worker may run, what it looks at is told by the status.
  if (!ahead::mayRun()) {
    out->mounts = detail::mountsAt(detail::kernelPathOf(route));
    if (out->mounts.namesNoMountPoint()) {
      out->statusError = 0;
      out->fd = directory.release();
      return error;
    }
  }
  out->statusRead = true;
  out->statusError = statusOf(directory.get(), "", &out->status);
  detail::writeGatheredAppendsBeforeExamining(directory.get(), out->statusError == 0 ? &out->status : nullptr);
  out->fd = directory.release();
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
  Descriptor directory;
  if (const DosError error = openWholeDirectory(name.c_str(), O_PATH, &directory, &target)) return error;
  if (fchdir(directory.get()) != 0) return host::fromErrno(errno, true);
  table.drives[target.drive].current = target.path;
  return kOk;
}

}  // namespace dos
