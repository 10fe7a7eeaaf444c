// Build-time limits of the in-memory DOS world: those of DOS itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Longest text the program holds: a path, a line of the command file or of
// the listing, a message.
constexpr uint16_t kTextCapacity = 255;

// Width of the run's totals: 16 bits, wrapping at 65536.
using Counter = uint16_t;

// Longest name of a directory entry + NUL.
constexpr size_t kEntryNameCapacity = 256;

// A program is looked for in the current directory first, then along PATH.
constexpr bool kProgramsFromCurrentDirectory = true;

}  // namespace dos
