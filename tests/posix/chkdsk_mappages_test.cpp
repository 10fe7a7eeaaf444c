// The disk checker's reading of an extent map page by page, over a file
// system stand-in that serves a map of any length.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "../../tools/chkdsk/mappages.h"

namespace {

using chkdsk::Extent;
using chkdsk::MapResult;

const uint64_t K = 4096;

// Serves `extents` as FIEMAP does: those that end after fm_start, at most
// fm_extent_count of them, the final one flagged as the last.
struct FakeMap {
  std::vector<Extent> extents;
  bool flagLast = true;        // some file systems leave the flag out
  bool ignoreStart = false;    // a faulty one serves the same page again
  int refusal = 0;             // errno to refuse with, 0 for none
  int pagesAsked = 0;
  bool alwaysSynced = true;    // every request carried FIEMAP_FLAG_SYNC

  static int read(void* context, struct fiemap* map) {
    auto* self = static_cast<FakeMap*>(context);
    ++self->pagesAsked;
    self->alwaysSynced = self->alwaysSynced && (map->fm_flags & FIEMAP_FLAG_SYNC);
    if (self->refusal) return self->refusal;
    map->fm_mapped_extents = 0;
    for (size_t i = 0; i < self->extents.size(); ++i) {
      const Extent& e = self->extents[i];
      if (!self->ignoreStart && e.logical + e.length <= map->fm_start) continue;
      if (map->fm_mapped_extents == map->fm_extent_count) break;
      struct fiemap_extent& out = map->fm_extents[map->fm_mapped_extents++];
      out.fe_logical = e.logical;
      out.fe_physical = e.physical;
      out.fe_length = e.length;
      out.fe_flags = self->flagLast && i + 1 == self->extents.size() ? FIEMAP_EXTENT_LAST : 0;
    }
    return 0;
  }
};

// `n` one-block extents; each starts `stride` blocks after the last on disk.
std::vector<Extent> extents(unsigned n, uint64_t stride) {
  std::vector<Extent> out;
  for (unsigned i = 0; i < n; ++i) out.push_back({i * K, (1000 + i * stride) * K, K});
  return out;
}

MapResult readAll(FakeMap& map, chkdsk::PieceCount* count, int* error) {
  return chkdsk::readPieces(FakeMap::read, &map, count, error);
}

TEST(ChkdskMapPages, ReadsEveryPageToTheLastExtent) {
  struct Case {
    const char* what;
    std::vector<Extent> extents;
    bool flagLast;
    uint32_t pieces;
    int pages;
  };
  const Case cases[] = {
      {"an empty file", {}, true, 0, 1},
      {"less than a page", extents(10, 2), true, 10, 1},
      {"exactly one page", extents(64, 2), true, 64, 1},
      {"one more than a page", extents(65, 2), true, 65, 2},
      {"more than two pages", extents(150, 2), true, 150, 3},
      {"adjacent across page boundaries", extents(150, 1), true, 1, 3},
      {"without the last flag an empty page ends it", extents(150, 2), false, 150, 4},
  };
  for (const Case& c : cases) {
    FakeMap map;
    map.extents = c.extents;
    map.flagLast = c.flagLast;
    chkdsk::PieceCount count;
    int error = 0;
    EXPECT_EQ(readAll(map, &count, &error), MapResult::kCounted) << c.what;
    EXPECT_EQ(count.pieces, c.pieces) << c.what;
    EXPECT_EQ(map.pagesAsked, c.pages) << c.what;
    EXPECT_TRUE(map.alwaysSynced) << c.what;
  }
}

TEST(ChkdskMapPages, AMapThatDoesNotMoveOnEnds) {
  FakeMap map;
  map.extents = extents(100, 2);
  map.flagLast = false;
  map.ignoreStart = true;
  chkdsk::PieceCount count;
  int error = 0;
  EXPECT_EQ(readAll(map, &count, &error), MapResult::kCounted);
  EXPECT_LE(map.pagesAsked, 3);
}

TEST(ChkdskMapPages, RefusalsTellNoMapFromFailure) {
  struct Case {
    int refusal;
    MapResult result;
  };
  const Case cases[] = {
      {EOPNOTSUPP, MapResult::kNotAvailable},
      {ENOTTY, MapResult::kNotAvailable},
      {EIO, MapResult::kFailed},
      {EBADR, MapResult::kFailed},
  };
  for (const Case& c : cases) {
    FakeMap map;
    map.refusal = c.refusal;
    chkdsk::PieceCount count;
    int error = 0;
    EXPECT_EQ(readAll(map, &count, &error), c.result) << c.refusal;
    EXPECT_EQ(error, c.result == MapResult::kFailed ? c.refusal : 0) << c.refusal;
  }
}

}  // namespace
