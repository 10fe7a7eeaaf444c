// DOS attributes of host entries, and where an entry lies: its file system
// and its mount.
// Assumes Linux: fstatat, faccessat, statx with STATX_MNT_ID (kernel 5.8; on
// older kernels mounts of one file system are not told apart).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {

int statusOf(int dir, const char* name, EntryStatus* out) {
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  struct statx sx;
  if (statx(dir, name, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID, &sx) == 0) {
    out->mode = sx.stx_mode;
    out->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out->inode = sx.stx_ino;
    out->mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
    return 0;
  }
  if (errno != ENOSYS) return errno;
  struct stat st;
  if (fstatat(dir, name, &st, flags) != 0) return errno;
  *out = EntryStatus{st.st_mode, st.st_dev, st.st_ino, 0};
  return 0;
}

bool isMountPoint(const EntryStatus& entry, const EntryStatus& directory) {
  if (entry.device != directory.device) return true;
  return entry.mount != 0 && directory.mount != 0 && entry.mount != directory.mount;
}

namespace detail {
namespace {

bool isHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

}  // namespace

uint8_t attributesOf(int dir, const std::string& name, const EntryStatus& entry,
                     const EntryStatus& directory) {
  uint8_t attributes = 0;
  const bool isDirectory = S_ISDIR(entry.mode);   // a symbolic link never is
  const bool isFile = S_ISREG(entry.mode);
  if (isDirectory) attributes |= dos::kAttrDirectory;
  if (isFile) attributes |= dos::kAttrArchive;
  // Another file system, or another mount of this one, is another drive:
  // the walk stays on its own, and a bind of an ancestor cannot loop it.
  if (!(isDirectory || isFile) || isMountPoint(entry, directory)) attributes |= dos::kAttrSystem;
  if (isHiddenName(name)) attributes |= dos::kAttrHidden;
  // Only a refusal makes it read-only; a link that leads nowhere is not.
  if (faccessat(dir, name.c_str(), W_OK, 0) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    attributes |= dos::kAttrReadOnly;
  return attributes;
}

uint8_t attributesOfUnreadable(const std::string& name, unsigned char type) {
  uint8_t attributes = 0;
  if (type == DT_DIR) attributes |= dos::kAttrDirectory;
  else if (type == DT_REG || type == DT_UNKNOWN) attributes |= dos::kAttrArchive;
  else attributes |= dos::kAttrSystem;
  if (isHiddenName(name)) attributes |= dos::kAttrHidden;
  return attributes;
}

}  // namespace detail
}  // namespace host

namespace dos {

DosError getAttributes(const char* name, uint8_t* attributes) {
  using namespace host::detail;
  HostName target;
  const DosError error = resolve(name, &target);
  if (error != kOk) return error;
  host::EntryStatus entry;
  if (const int failed = host::statusOf(target.parent.get(), target.leaf.c_str(), &entry))
    return errorFor(failed, target.path);
  if (target.path == driveRoot(target.drive)) {
    *attributes = kAttrDirectory;
    return kOk;
  }
  host::EntryStatus directory;
  if (host::statusOf(target.parent.get(), "", &directory) != 0) directory = entry;
  *attributes = attributesOf(target.parent.get(), target.leaf, entry, directory);
  return kOk;
}

}  // namespace dos
