// The run's three counters.
#pragma once

#include <cstdint>

struct RunTotals {
  uint16_t dirCount;    // directories visited by the walk, the search root included
  uint16_t fileCount;   // entries counted by the walk; after the counts line, fragmented files found
  uint16_t blockCount;  // non-contiguous blocks read from the listing
};

extern RunTotals runTotals;
