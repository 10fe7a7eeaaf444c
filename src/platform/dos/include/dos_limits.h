// Build-time limits of the DOS backend: those of real-mode DOS itself.
#pragma once

#include <cstdint>

namespace dos {

// Longest text the program holds: a path, a line of the command file or of
// the listing, a message.
constexpr uint16_t kTextCapacity = 255;

// Width of the run's totals: 16 bits, wrapping at 65536.
using Counter = uint16_t;

}  // namespace dos
