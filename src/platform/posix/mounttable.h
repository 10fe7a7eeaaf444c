// Which entries of a host directory surely are no mount points, as the
// mount table tells: the walk's listing then need not read every
// sub-directory's status, nor a check its directory's, to tell a mount
// point from an entry of the same mount. The table tells only where the
// directory's file system keeps every entry on the device of its mount (no
// subvolumes, no layers), and not at or below the point of a mount that
// another lies over (mounted at that point or above it); of an entry that
// it names as a mount point, and wherever it cannot be read, the statuses
// decide as before.
//
// A table read stands as a result read ahead does: until everything is
// stamped as changed (a child program, a line that is no check) and no
// longer than kFreshFor, the bound on what other programs do meanwhile.
// Assumes Linux: /proc/self/mountinfo. Any thread may ask: each keeps the
// table it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host::detail {

struct MountTable;

// What the table tells of one directory's entries.
class MountsAt {
 public:
  // True where the table tells that the directory's entry `name` is no
  // mount point and lies on the directory's device; false where only the
  // entry's status can tell.
  bool tellsNoMountPoint(const char* name) const;
  // True where the table tells of the directory at all.
  bool told() const { return told_; }
  // True where the table tells of the directory and names none of its
  // entries as a mount point: only then no entry's status need be weighed
  // against the directory's. A name the table gives may show a plain entry
  // (the mount under it covered by a later one).
  bool namesNoMountPoint() const { return told_ && first_ == end_; }
  // True where the table told of both directories in one reading and they
  // lie on one mount. Of two readings nothing is told: a program may have
  // put another file system at the same mount point between them.
  bool isOnTheMountOf(const MountsAt& other) const;

 private:
  friend MountsAt mountsAt(const std::string& hostDirectory);
  bool told_ = false;                        // the directory's file system keeps one device
  std::shared_ptr<const MountTable> table_;  // the table read, kept while this is asked
  size_t mount_ = 0;                         // the directory's mount, as a place in the table's list
  size_t first_ = 0;                         // the directory's entries that are mount points,
  size_t end_ = 0;                           // as places in the table's list of them
};

// What the mount table tells of the entries of `hostDirectory`, an absolute
// host path reached with no link followed.
MountsAt mountsAt(const std::string& hostDirectory);

// The path the kernel names the open directory `fd` (one kept open, as a
// drive's root) by, as the table names mount points: "" for one it names
// otherwise (removed, or out of reach). Read again with each reading of the
// table, as a program may move a directory as it may mount.
std::string kernelNameOf(int fd);

// Whether every directory and file of a file system of `type` lies on the
// device of its mount.
bool keepsOneDevice(std::string_view type);

// One line of /proc/self/mountinfo taken apart: its mount point (escapes
// decoded) and its file system type, and where asked the mount's number and
// its parent's; false for a line that is none.
bool parseMountLine(std::string_view line, std::string* point, std::string* type, uint64_t* id = nullptr,
                    uint64_t* parent = nullptr);

}  // namespace host::detail
