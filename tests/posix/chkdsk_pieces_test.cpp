// The disk checker's piece count over synthetic extent maps.
#include <gtest/gtest.h>

#include <vector>

#include "../../tools/chkdsk/pieces.h"

namespace {

using chkdsk::Extent;

// Feeds hand-made extent maps to addExtent, one extent at a time, and compares the resulting piece
// count with the one each row expects. An extent stays in the current piece if it starts on disk
// where the previous one ended, or if it lies as far from the previous one on disk as it does in
// the file. Anything else starts a new piece, even when it would continue an older run.
struct PiecesCase {
  const char* what;
  std::vector<Extent> extents;
  uint32_t pieces;
};

// Extents must go in by file order, since each is judged against the one before it.
uint32_t countPieces(const std::vector<Extent>& extents) {
  chkdsk::PieceCount count;
  for (const Extent& e : extents) chkdsk::addExtent(count, e);
  return count.pieces;
}

// One block; the extents below give file offset, disk offset and length in that order.
const uint64_t K = 4096;

TEST(ChkdskPieces, CountsPhysicallySeparatePieces) {
  // Take {0, 100 * K, 4 * K} followed by an extent at file offset 10 * K. On disk, 104 * K is
  // right after it and 110 * K is the same 10 blocks on, so both keep one piece; 107 * K is
  // neither and makes two.
  const PiecesCase cases[] = {
      {"no extents at all", {}, 0},
      {"one extent", {{0, 100 * K, 8 * K}}, 1},
      {"split by the file system but adjacent on disk",
       {{0, 100 * K, 8 * K}, {8 * K, 108 * K, 8 * K}, {16 * K, 116 * K, K}}, 1},
      {"two separate runs", {{0, 100 * K, 8 * K}, {8 * K, 300 * K, 8 * K}}, 2},
      {"gap on disk of one block", {{0, 100 * K, K}, {K, 102 * K, K}}, 2},
      {"interleaved with another file",
       {{0, 10 * K, K}, {K, 12 * K, K}, {2 * K, 14 * K, K}, {3 * K, 16 * K, K}}, 4},
      {"a hole carried on where the piece would continue",
       {{0, 100 * K, 4 * K}, {10 * K, 110 * K, 4 * K}}, 1},
      {"a hole, the next extent laid right after the last on disk",
       {{0, 100 * K, 4 * K}, {10 * K, 104 * K, 4 * K}}, 1},
      {"three extents side by side on disk across two holes",
       {{0, 100 * K, 4 * K}, {10 * K, 104 * K, 4 * K}, {30 * K, 108 * K, 4 * K}}, 1},
      {"side by side across one hole, carried on across the next",
       {{0, 100 * K, 4 * K}, {10 * K, 104 * K, 4 * K}, {20 * K, 114 * K, 4 * K}}, 1},
      {"a hole, the next extent neither right after nor carried on",
       {{0, 100 * K, 4 * K}, {10 * K, 107 * K, 4 * K}}, 2},
      {"file starting with a hole", {{16 * K, 500 * K, 4 * K}}, 1},
      {"backwards on disk", {{0, 200 * K, K}, {K, 100 * K, K}}, 2},
      {"returns to continue the first run after a foreign piece",
       {{0, 100 * K, K}, {K, 300 * K, K}, {2 * K, 102 * K, K}}, 3},
      // Compressed: 128 KiB of the file each, 32 KiB on disk, packed one
      // after the other. The map gives only the length in the file, so each
      // counts as a piece of its own, as filefrag counts them.
      {"compressed extents packed on disk",
       {{0, 100 * K, 32 * K}, {32 * K, 108 * K, 32 * K}, {64 * K, 116 * K, 32 * K}}, 3},
      {"a compressed extent and the next where its reported length ends",
       {{0, 100 * K, 32 * K}, {32 * K, 132 * K, 32 * K}}, 1},
  };
  for (const PiecesCase& c : cases) {
    EXPECT_EQ(countPieces(c.extents), c.pieces) << c.what;
  }
}

TEST(ChkdskPieces, FragmentedMeansMoreThanOnePiece) {
  chkdsk::PieceCount count;
  EXPECT_FALSE(chkdsk::isFragmented(count));
  chkdsk::addExtent(count, {0, 100 * K, K});
  EXPECT_FALSE(chkdsk::isFragmented(count));
  // 101 * K is where the first extent ends, so the count stays at one; 50 * K below then makes the
  // second piece.
  chkdsk::addExtent(count, {K, 101 * K, K});
  EXPECT_FALSE(chkdsk::isFragmented(count));
  chkdsk::addExtent(count, {2 * K, 50 * K, K});
  EXPECT_TRUE(chkdsk::isFragmented(count));
  EXPECT_EQ(count.pieces, 2u);
}

}  // namespace
