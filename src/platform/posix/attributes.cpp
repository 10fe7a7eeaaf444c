// DOS attributes of host entries, and where an entry lies: its file system
// and its mount.
// Assumes Linux: fstatat, faccessat, fstatvfs, statx with STATX_MNT_ID
// (kernel 5.8; on older kernels mounts of one file system are not told
// apart) and STATX_ATTR_IMMUTABLE. Whether the user may write a file is
// judged from its mode bits, as the system does where no access control
// list adds to them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/internal.h"

namespace host {
namespace {

// The mount's id that is never given to another mount (Linux 6.8); where
// the kernel lacks it, the one it may give again after an unmount.
#ifdef STATX_MNT_ID_UNIQUE
constexpr unsigned kUniqueMountId = STATX_MNT_ID_UNIQUE;
#else
constexpr unsigned kUniqueMountId = 0x00004000U;
#endif

}  // namespace

int statusOf(int dir, const char* name, EntryStatus* out) {
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  struct statx sx;
  const unsigned wanted =
      STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_GID | STATX_BLOCKS | STATX_MNT_ID | kUniqueMountId;
  if (statx(dir, name, flags, wanted, &sx) == 0) {
    out->mode = sx.stx_mode;
    out->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out->inode = sx.stx_ino;
    out->mount = (sx.stx_mask & (STATX_MNT_ID | kUniqueMountId)) != 0 ? sx.stx_mnt_id : 0;
    out->owner = sx.stx_uid;
    out->group = sx.stx_gid;
    out->immutable = (sx.stx_attributes & sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0;
    out->allocated = (sx.stx_mask & STATX_BLOCKS) != 0 ? sx.stx_blocks * 512 : UINT64_MAX;
    return 0;
  }
  if (errno != ENOSYS) return errno;
  struct stat st;
  if (fstatat(dir, name, &st, flags) != 0) return errno;
  *out = EntryStatus{st.st_mode, st.st_dev, st.st_ino, 0, st.st_uid, st.st_gid, false,
                     static_cast<uint64_t>(st.st_blocks) * 512};
  return 0;
}

bool isMountPoint(const EntryStatus& entry, const EntryStatus& directory) {
  if (entry.device != directory.device) return true;
  return entry.mount != 0 && directory.mount != 0 && entry.mount != directory.mount;
}

bool isMountPoint(const EntryStatus& entry, const char* name, const MountTest& test) {
  if (test.directory != nullptr) return isMountPoint(entry, *test.directory);
  return !test.mounts.tellsNoMountPoint(name);
}

namespace detail {
namespace {

// Who the system takes the user to be when it is asked whether the user
// may write (access(2) asks for the real user): read once, by whichever
// thread asks first, since the program never changes who it runs as.
struct RealUser {
  uid_t user = 0;               // real user id
  gid_t group = 0;              // real group id
  std::vector<gid_t> groups;    // supplementary groups
};

RealUser readRealUser() {
  RealUser real;
  real.user = getuid();
  real.group = getgid();
  const int count = getgroups(0, nullptr);
  real.groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
  const int got = count > 0 ? getgroups(count, real.groups.data()) : 0;
  real.groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return real;
}

const RealUser& theRealUser() {
  static const RealUser real = readRealUser();
  return real;
}

bool inGroup(const RealUser& user, gid_t group) {
  if (group == user.group) return true;
  for (gid_t member : user.groups)
    if (member == group) return true;
  return false;
}

// The write permission bits as the system weighs them: the owner's bits for
// the owner, else the group's for a member, else the others'; the
// superuser may write anything its bits allow or not.
bool modeLetsWrite(const EntryStatus& entry) {
  const RealUser& user = theRealUser();
  if (user.user == 0) return true;
  if (entry.owner == user.user) return (entry.mode & S_IWUSR) != 0;
  if (inGroup(user, entry.group)) return (entry.mode & S_IWGRP) != 0;
  return (entry.mode & S_IWOTH) != 0;
}

}  // namespace

// Asking whether the user may write the directory itself tells a volume
// mounted read-only (EROFS) from one that is not, since the system tests
// the volume first; only where the user may not write the directory anyway
// is the volume's own flag read, which costs a count of its free space.
bool volumeWritable(int dir) {
  if (faccessat(dir, "", W_OK, AT_EMPTY_PATH) == 0) return true;
  if (errno == EROFS) return false;
  struct statvfs volume;
  return fstatvfs(dir, &volume) != 0 || (volume.f_flag & ST_RDONLY) == 0;
}

uint8_t attributesOf(int dir, const std::string& name, const EntryStatus& entry,
                     const EntryStatus& directory, bool writableVolume) {
  uint8_t attributes = 0;
  const bool isDirectory = S_ISDIR(entry.mode);   // a symbolic link never is
  const bool isFile = S_ISREG(entry.mode);
  const bool mountPoint = isMountPoint(entry, directory);
  if (isDirectory) attributes |= dos::kAttrDirectory;
  if (isFile) attributes |= dos::kAttrArchive;
  // Another file system, or another mount of this one, is another drive:
  // the walk stays on its own, and a bind of an ancestor cannot loop it.
  if (!(isDirectory || isFile) || mountPoint) attributes |= dos::kAttrSystem;
  if ((isDirectory || isFile) && !mountPoint) {
    if (entry.immutable || !writableVolume || !modeLetsWrite(entry)) attributes |= dos::kAttrReadOnly;
    return attributes;
  }
  // A link is judged by what it leads to, a mount point by its own volume:
  // only a refusal makes it read-only, and a link that leads nowhere is not.
  if (faccessat(dir, name.c_str(), W_OK, 0) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    attributes |= dos::kAttrReadOnly;
  return attributes;
}

uint8_t attributesOfKind(unsigned char type) { return type == DT_REG ? dos::kAttrArchive : dos::kAttrSystem; }

uint8_t attributesOfUnreadable(unsigned char type) {
  if (type == DT_DIR) return dos::kAttrDirectory;
  if (type == DT_REG || type == DT_UNKNOWN) return dos::kAttrArchive;
  return dos::kAttrSystem;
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
  *attributes = attributesOf(target.parent.get(), target.leaf, entry, directory, volumeWritable(target.parent.get()));
  return kOk;
}

}  // namespace dos
