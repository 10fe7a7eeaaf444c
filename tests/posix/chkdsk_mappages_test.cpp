// The disk checker's reading of an extent map page by page, over a file
// system stand-in that serves a map of any length.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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
  size_t pendingFrom = SIZE_MAX;   // extents from this one on are still in memory until a sync
  int pagesAsked = 0;
  int syncs = 0;               // requests that carried FIEMAP_FLAG_SYNC

  static int read(void* context, struct fiemap* map) {
    auto* self = static_cast<FakeMap*>(context);
    ++self->pagesAsked;
    if (map->fm_flags & FIEMAP_FLAG_SYNC) {
      ++self->syncs;
      self->pendingFrom = SIZE_MAX;   // written out: every extent has its place now
    }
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
      if (i >= self->pendingFrom) {
        out.fe_physical = 0;
        out.fe_flags |= FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN;
      }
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
    EXPECT_EQ(map.syncs, 0) << c.what << ": a file at rest is never written out";
  }
}

// A file whose data is still in memory, wholly or from some extent on, is
// written out once and counted by the places its data then has; the count
// is what a map read after writing it out gives.
TEST(ChkdskMapPages, AFreshlyWrittenFileIsWrittenOutOnceAndCountedWhereItsDataLies) {
  struct Case {
    const char* what;
    std::vector<Extent> extents;
    size_t pendingFrom;
    uint32_t pieces;
  };
  const Case cases[] = {
      {"all in memory, one piece once written", extents(1, 1), 0, 1},
      {"all in memory, in pieces once written", extents(10, 2), 0, 10},
      {"the tail in memory, beyond the first page", extents(150, 2), 140, 150},
      {"the tail in memory, contiguous once written", extents(150, 1), 149, 1},
  };
  for (const Case& c : cases) {
    FakeMap map;
    map.extents = c.extents;
    map.pendingFrom = c.pendingFrom;
    chkdsk::PieceCount count;
    int error = 0;
    EXPECT_EQ(readAll(map, &count, &error), MapResult::kCounted) << c.what;
    EXPECT_EQ(count.pieces, c.pieces) << c.what;
    EXPECT_EQ(map.syncs, 1) << c.what;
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
