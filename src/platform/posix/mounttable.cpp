// The mount table, read from /proc/self/mountinfo, as it tells which
// entries of a directory are no mount points (mounttable.h).
#include "platform/posix/mounttable.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/aheadpool.h"

namespace host::detail {

using Clock = std::chrono::steady_clock;

struct MountTable {
  bool tells = false;                                      // read whole
  std::vector<std::string> covered;                        // mount points of mounts another lies over; sorted
  std::vector<std::pair<std::string, bool>> mounts;        // each mount point, and whether its type keeps one device; sorted
  std::vector<std::pair<std::string, std::string>> points; // each mount point as its directory and name; sorted
  uint64_t changeCount = 0;                                // the stamps' change count when it was read
  Clock::time_point readAt;                                // and the time
};

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";

bool readWhole(const char* path, std::string* out) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return n == 0;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
}

// The directory that holds `path`, an absolute path other than "/".
std::string_view parentOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash);
}

// The mount point "/" has no directory: it is no entry of any.
void addPoint(MountTable& table, const std::string& point) {
  if (point.size() < 2) return;
  table.points.emplace_back(parentOf(point), point.substr(point.rfind('/') + 1));
}

// One line of the table, as far as it tells which mount lies over which.
struct Listed {
  uint64_t id = 0;       // the mount's number
  uint64_t parent = 0;   // the number of the mount it is mounted on
  std::string point;     // its mount point
};

// The mount points of mounts that another lies over: one mounted later at
// the same point or at a directory above it, and so no ancestor of it. What
// shows at and below such a point is not the mount the table names there.
std::vector<std::string> coveredPoints(const std::vector<Listed>& listed) {
  std::unordered_map<uint64_t, size_t> byId;
  std::vector<std::pair<std::string_view, size_t>> byPoint;
  for (size_t i = 0; i < listed.size(); ++i) {
    byId.emplace(listed[i].id, i);
    byPoint.emplace_back(listed[i].point, i);
  }
  std::sort(byPoint.begin(), byPoint.end());
  std::vector<size_t> ancestorOf(listed.size(), listed.size());   // per mount: the last mount it was seen an ancestor of
  std::vector<std::string> covered;
  for (size_t i = 0; i < listed.size(); ++i) {
    size_t up = i;
    for (size_t steps = 0; steps < listed.size(); ++steps) {
      ancestorOf[up] = i;
      const auto parent = byId.find(listed[up].parent);
      if (parent == byId.end() || parent->second == up) break;
      up = parent->second;
    }
    std::string_view path = listed[i].point;
    for (bool isCovered = false; !isCovered;) {
      const auto same = std::equal_range(byPoint.begin(), byPoint.end(), std::make_pair(path, size_t{0}),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = same.first; it != same.second && !isCovered; ++it) isCovered = ancestorOf[it->second] != i;
      if (isCovered) covered.push_back(listed[i].point);
      if (path == "/") break;
      path = parentOf(path);
    }
  }
  std::sort(covered.begin(), covered.end());
  covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
  return covered;
}

std::shared_ptr<const MountTable> readTable() {
  auto table = std::make_shared<MountTable>();
  table->changeCount = ahead::changeCount();
  table->readAt = Clock::now();
  std::string text;
  if (!readWhole(kMountInfo, &text)) return table;
  std::string point;
  std::string type;
  std::vector<Listed> listed;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    Listed mount;
    if (!parseMountLine(std::string_view(text).substr(at, end - at), &point, &type, &mount.id, &mount.parent))
      return table;
    mount.point = point;
    listed.push_back(std::move(mount));
    table->mounts.emplace_back(point, keepsOneDevice(type));
    addPoint(*table, point);
    at = end + 1;
  }
  std::sort(table->mounts.begin(), table->mounts.end());
  std::sort(table->points.begin(), table->points.end());
  table->covered = coveredPoints(listed);
  table->tells = !table->mounts.empty();
  return table;
}

thread_local std::shared_ptr<const MountTable> heldTable;
// The kernel's names of open directories, read since the table was: a
// program may have moved one as it may have mounted.
thread_local std::vector<std::pair<int, std::string>> heldNames;

std::shared_ptr<const MountTable> currentTable() {
  const std::shared_ptr<const MountTable>& held = heldTable;
  if (held == nullptr || held->changeCount != ahead::changeCount() ||
      Clock::now() - held->readAt >= ahead::kFreshFor) {
    heldTable = readTable();
    heldNames.clear();
  }
  return heldTable;
}

std::string readKernelName(int fd) {
  char link[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof link || link[0] != '/') return "";
  const std::string path(link, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() >= kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    return "";
  return path;
}

// Whether `path` is `point` or lies below it.
bool isAtOrBelow(std::string_view path, std::string_view point) {
  if (point == "/") return true;
  return path.substr(0, point.size()) == point && (path.size() == point.size() || path[point.size()] == '/');
}

// The decimal value of three octal digits, as the kernel escapes a space,
// a tab, a line end and a backslash in a mount point.
int octalEscape(std::string_view text, size_t at) {
  if (at + 3 > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + 3; ++i) {
    if (text[i] < '0' || text[i] > '7') return -1;
    value = value * 8 + (text[i] - '0');
  }
  return value;
}

std::string decodedPoint(std::string_view field) {
  std::string decoded;
  decoded.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const int escaped = field[i] == '\\' ? octalEscape(field, i + 1) : -1;
    if (escaped < 0) {
      decoded += field[i];
      continue;
    }
    decoded += static_cast<char>(escaped);
    i += 3;
  }
  return decoded;
}

bool numberOf(std::string_view field, uint64_t* out) {
  if (field.empty()) return false;
  uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = value;
  return true;
}

}  // namespace

std::string kernelNameOf(int fd) {
  currentTable();
  for (const auto& [held, name] : heldNames)
    if (held == fd) return name;
  heldNames.emplace_back(fd, readKernelName(fd));
  return heldNames.back().second;
}

bool keepsOneDevice(std::string_view type) {
  static constexpr std::string_view kOneDevice[] = {"ext2", "ext3", "ext4",  "xfs",   "tmpfs",
                                                    "ramfs", "f2fs", "vfat", "msdos", "exfat", "jfs"};
  return std::find(std::begin(kOneDevice), std::end(kOneDevice), type) != std::end(kOneDevice);
}

// Fields: mount id, parent id, device, root, mount point, options, optional
// fields ending at "-", file system type, source, super options.
bool parseMountLine(std::string_view line, std::string* point, std::string* type, uint64_t* id,
                    uint64_t* parent) {
  std::string_view fields[5];
  size_t at = 0;
  for (std::string_view& field : fields) {
    const size_t end = line.find(' ', at);
    if (end == std::string_view::npos) return false;
    field = line.substr(at, end - at);
    at = end + 1;
  }
  const size_t dash = line.find(" - ", at - 1);
  if (dash == std::string_view::npos) return false;
  const size_t typeStart = dash + 3;
  const size_t typeEnd = line.find(' ', typeStart);
  if (typeEnd == std::string_view::npos || typeEnd == typeStart) return false;
  if (id != nullptr && !numberOf(fields[0], id)) return false;
  if (parent != nullptr && !numberOf(fields[1], parent)) return false;
  *point = decodedPoint(fields[4]);
  *type = std::string(line.substr(typeStart, typeEnd - typeStart));
  return !point->empty() && (*point)[0] == '/';
}

MountsAt mountsAt(const std::string& hostDirectory) {
  MountsAt at;
  at.table_ = currentTable();
  const MountTable& table = *at.table_;
  if (!table.tells || hostDirectory.empty() || hostDirectory[0] != '/') return at;
  // At or below the point of a mount that another lies over, the mount the
  // table names is not the one that shows.
  for (const std::string& point : table.covered)
    if (isAtOrBelow(hostDirectory, point)) return at;
  // The directory's mount: the longest mount point that is it or holds it.
  std::string_view path = hostDirectory;
  for (;;) {
    const auto found = std::lower_bound(table.mounts.begin(), table.mounts.end(), path,
                                        [](const auto& mount, std::string_view p) { return mount.first < p; });
    if (found != table.mounts.end() && found->first == path) {
      if (!found->second) return at;
      at.mount_ = static_cast<size_t>(found - table.mounts.begin());
      break;
    }
    if (path == "/") return at;
    path = parentOf(path);
  }
  const auto below = [](const auto& point, std::string_view d) { return point.first < d; };
  const auto above = [](std::string_view d, const auto& point) { return d < point.first; };
  at.first_ = static_cast<size_t>(
      std::lower_bound(table.points.begin(), table.points.end(), std::string_view(hostDirectory), below) -
      table.points.begin());
  at.end_ = static_cast<size_t>(
      std::upper_bound(table.points.begin(), table.points.end(), std::string_view(hostDirectory), above) -
      table.points.begin());
  at.told_ = true;
  return at;
}

bool MountsAt::isOnTheMountOf(const MountsAt& other) const {
  return told_ && other.told_ && table_ == other.table_ && mount_ == other.mount_;
}

bool MountsAt::tellsNoMountPoint(const char* name) const {
  if (!told_) return false;
  for (size_t i = first_; i < end_; ++i)
    if (table_->points[i].second == name) return false;
  return true;
}

}  // namespace host::detail
