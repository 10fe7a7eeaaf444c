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

// What one reading of the map came to.
struct MapPass {
  MapResult result;
  bool pending;      // an extent came back without its place on disk yet
};

// Extents whose place on disk is not known yet: data still in memory that
// the file system has not given blocks (delayed allocation), or a place it
// cannot tell without writing the data out.
constexpr uint32_t kPlaceNotYetKnown = FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN;

// Reads the map from the start to the extent flagged as the last one (or
// until a page comes back empty), the first page with `flags`, and counts
// it into `count`. Without the sync flag it stops at the first extent whose
// place is not known yet. On kFailed, *error holds the errno.
inline MapPass readPass(PageReader readPage, void* context, uint32_t flags, PieceCount* count, int* error) {
  alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) +
                                              kPageExtents * sizeof(struct fiemap_extent)];
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  uint64_t start = 0;
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    // One flush is enough: the pages after the first find the data written.
    map->fm_flags = start == 0 ? flags : flags & ~FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kPageExtents;
    if (int refused = readPage(context, map)) {
      MapResult result = refusalOf(refused);
      if (result == MapResult::kFailed) *error = refused;
      return {result, false};
    }
    uint32_t mapped = map->fm_mapped_extents;
    if (mapped == 0) return {MapResult::kCounted, false};
    uint64_t next = start;
    for (uint32_t i = 0; i < mapped && i < kPageExtents; ++i) {
      const struct fiemap_extent& e = map->fm_extents[i];
      if ((e.fe_flags & kPlaceNotYetKnown) != 0 && (flags & FIEMAP_FLAG_SYNC) == 0)
        return {MapResult::kCounted, true};
      addExtent(*count, {e.fe_logical, e.fe_physical, e.fe_length});
      next = e.fe_logical + e.fe_length;
      if (e.fe_flags & FIEMAP_EXTENT_LAST) return {MapResult::kCounted, false};
    }
    // A map that does not move forward would be asked for again forever.
    if (next <= start) return {MapResult::kCounted, false};
    start = next;
  }
}

// Counts the file's pieces into `count`. The map is asked for as it stands;
// only where an extent has no place on disk yet (a file freshly written) is
// it asked for once more with the sync flag, which first writes the file's
// pending data out, so that a file is flushed at most once and a file at
// rest never. On kFailed, *error holds the errno.
inline MapResult readPieces(PageReader readPage, void* context, PieceCount* count, int* error) {
  const MapPass asItStands = readPass(readPage, context, 0, count, error);
  if (asItStands.result != MapResult::kCounted || !asItStands.pending) return asItStands.result;
  *count = PieceCount{};
  return readPass(readPage, context, FIEMAP_FLAG_SYNC, count, error).result;
}

}  // namespace chkdsk
