// The run's three counters.
#include "run/totals.h"

RunTotals runTotals;
