// The run's three counters.
#pragma once

#include <cstdint>

#include "dos_limits.h"

struct RunTotals {
  dos::Counter dirCount;    // directories visited by the walk, the search root included
  dos::Counter fileCount;   // entries counted by the walk; after the counts line, fragmented files found
  dos::Counter blockCount;  // non-contiguous blocks read from the listing
};

extern RunTotals runTotals;
