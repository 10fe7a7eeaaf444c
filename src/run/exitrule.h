// The rule that turns a complete run's totals into its exit status.
#pragma once

#include <cstdint>

#include "run/totals.h"

// The exit status of a complete run: the number of the last error reported
// when there was one; else 200 for more than 200 blocks, whatever is
// counted; else the fragmented files (countFiles) or their blocks.
uint16_t exitRule(uint16_t lastError, const RunTotals& totals, bool countFiles);
