// The walk's directories read ahead of it on the pool's workers
// (aheadpool.h): each listing read whole, as the walk's own search would
// read it, and taken by the walk when it comes to that directory, if it is
// still fresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/posix/listing.h"

namespace host::detail {

struct AheadNode;

// Where a walk's search stands among the directories read ahead: its place
// in the walk's order and the sub-directories it asked for. Only the
// walk's own thread uses it.
struct WalkPlace {
  bool onWalk = false;                              // it takes part: the fields below are set
  int drive = 0;                                    // the directory's drive
  std::string path;                                 // its host path below the drive's root, "/" between elements
  std::string place;                                // its place in the walk's order: sorts as the walk goes
  std::vector<std::shared_ptr<AheadNode>> below;    // its sub-directories asked for, in listing order
  size_t nextBelow = 0;                             // the first of them the walk has not come to
  uint32_t unlisted = 0;                            // sub-directories come to that were not asked for
};

// A walk's search of the directory the route leads to begins: `place` is
// set up, and the listing read ahead for it is taken where one is there,
// at most 50 ms old, its reading awaited; false (nothing taken) where none
// is, and the search reads the directory itself.
bool beginWalkSearch(const Route& route, WalkPlace* place, WalkListing* out);

// The search read its directory itself: its sub-directories are to be read
// ahead, in the order the walk will come to them.
void askBelow(WalkPlace* place, const WalkListing& listing);

// The search ends: what it asked for and the walk did not come to is
// dropped.
void endWalkSearch(WalkPlace* place);

}  // namespace host::detail
