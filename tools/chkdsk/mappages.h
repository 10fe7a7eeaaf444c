// Reading an extent map page by page through one fixed buffer, whatever
// asks the file system for each page, and counting its pieces.
#pragma once

#include <linux/fiemap.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pieces.h"

namespace chkdsk {

enum class MapResult {
  kCounted,        // the map was read to its last extent
  kNotAvailable,   // the file system gives no extent map
  kFailed,         // the file system refused this file's map
};

// Extents asked for at a time.
constexpr unsigned kPageExtents = 64;

// Fills `map` (its request set up, room for kPageExtents extents) with the
// extents from map->fm_start on. Returns 0, or the errno of the refusal.
using PageReader = int (*)(void* context, struct fiemap* map);

// What a refusal means: a file system without extent maps, or a failure.
inline MapResult refusalOf(int error) {
  return error == EOPNOTSUPP || error == ENOTTY ? MapResult::kNotAvailable : MapResult::kFailed;
}

// Reads the map from the start to the extent flagged as the last one (or
// until a page comes back empty) and counts it into `count`. On kFailed,
// *error holds the errno.
inline MapResult readPieces(PageReader readPage, void* context, PieceCount* count, int* error) {
  alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) +
                                              kPageExtents * sizeof(struct fiemap_extent)];
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  uint64_t start = 0;
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kPageExtents;
    if (int refused = readPage(context, map)) {
      MapResult result = refusalOf(refused);
      if (result == MapResult::kFailed) *error = refused;
      return result;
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
