// Build-time limits of the POSIX host backend, read by the core where a
// capacity or a counter width must be known when it is compiled.
#pragma once

#include <cstdint>

namespace dos {

// Longest text the program holds: a path, a line of the command file or of
// the listing, a message.
constexpr uint16_t kTextCapacity = 255;

// Width of the run's totals.
using Counter = uint16_t;

}  // namespace dos
