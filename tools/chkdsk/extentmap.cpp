// Reading a file's extent map with FIEMAP, one fixed page of extents at a
// time, until the extent that the file system flags as the last.
#include "extentmap.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace chkdsk {

namespace {

constexpr unsigned kPageExtents = 64;

// The request header followed by room for one page of extents.
constexpr size_t kPageBytes = sizeof(struct fiemap) + kPageExtents * sizeof(struct fiemap_extent);

}  // namespace

MapResult countFilePieces(int fd, PieceCount* count, int* error) {
  alignas(struct fiemap) unsigned char buffer[kPageBytes];
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  uint64_t start = 0;
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kPageExtents;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      if (errno == EOPNOTSUPP || errno == ENOTTY) return MapResult::kNotAvailable;
      *error = errno;
      return MapResult::kFailed;
    }
    uint32_t mapped = map->fm_mapped_extents;
    if (mapped == 0) return MapResult::kCounted;
    uint64_t next = start;
    for (uint32_t i = 0; i < mapped && i < kPageExtents; ++i) {
      const struct fiemap_extent& e = map->fm_extents[i];
      addExtent(*count, {e.fe_logical, e.fe_physical, e.fe_length});
      next = e.fe_logical + e.fe_length;
      if (e.fe_flags & FIEMAP_EXTENT_LAST) return MapResult::kCounted;
    }
    // A map that does not move forward would be asked for again forever.
    if (next <= start) return MapResult::kCounted;
    start = next;
  }
}

}  // namespace chkdsk
