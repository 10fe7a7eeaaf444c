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

// The count so far and the last extent, from which the next one may
// continue the piece.
struct PieceCount {
  uint32_t pieces = 0;          // separate pieces seen so far
  uint64_t lastLogical = 0;     // file offset of the last extent
  uint64_t lastPhysical = 0;    // device offset of the last extent
  uint64_t lastLength = 0;      // bytes the last extent covers
};

// An extent continues the last piece when it starts on the device where the
// last extent ended, or where it would start had the hole in the file
// between them been allocated too; extents the file system split for its
// own reasons, or laid side by side across a hole, then count once. This is
// how filefrag counts. A compressed extent's length is the one reported,
// its length in the file, since the map gives no length on the device.
inline void addExtent(PieceCount& count, const Extent& extent) {
  const uint64_t endOnDevice = count.lastPhysical + count.lastLength;
  const uint64_t acrossTheHole = count.lastPhysical + (extent.logical - count.lastLogical);
  const bool continues =
      count.pieces > 0 && (extent.physical == endOnDevice || extent.physical == acrossTheHole);
  if (!continues) ++count.pieces;
  count.lastLogical = extent.logical;
  count.lastPhysical = extent.physical;
  count.lastLength = extent.length;
}

// A file with no extents (empty, or holes only) has no pieces and is as
// contiguous as a file of one piece.
inline bool isFragmented(const PieceCount& count) { return count.pieces > 1; }

}  // namespace chkdsk
