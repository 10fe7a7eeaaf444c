// Counting the physically separate pieces of a file from its extent map,
// one extent at a time, so the map can be read page by page.
#pragma once

#include <cstdint>

namespace chkdsk {

// One mapped extent, in bytes, as the file system reports it.
struct Extent {
  uint64_t logical;    // offset of the extent within the file
  uint64_t physical;   // offset of the extent on the device
  uint64_t length;     // bytes the extent covers
};

// The count so far and where the last piece would continue.
struct PieceCount {
  uint32_t pieces = 0;          // separate pieces seen so far
  uint64_t logicalEnd = 0;      // file offset just past the last extent
  uint64_t physicalEnd = 0;     // device offset just past the last extent
};

// An extent continues the last piece when it starts on the device exactly
// where that piece, carried on across any hole between them, would have
// continued; extents the file system split for its own reasons then count
// once.
inline void addExtent(PieceCount& count, const Extent& extent) {
  bool continues = false;
  if (count.pieces > 0 && extent.logical >= count.logicalEnd) {
    uint64_t expected = count.physicalEnd + (extent.logical - count.logicalEnd);
    continues = extent.physical == expected;
  }
  if (!continues) ++count.pieces;
  count.logicalEnd = extent.logical + extent.length;
  count.physicalEnd = extent.physical + extent.length;
}

// A file with no extents (empty, or holes only) has no pieces and is as
// contiguous as a file of one piece.
inline bool isFragmented(const PieceCount& count) { return count.pieces > 1; }

}  // namespace chkdsk
