// Build-time limits of the POSIX host backend, read by the core where a
// capacity or a counter width must be known when it is compiled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Longest text the program holds: a path, a line of the command file or of
// the listing, a message.
constexpr uint16_t kTextCapacity = 255;

// Width of the run's totals.
using Counter = uint16_t;

// Longest name of a directory entry + NUL: a 255-byte host name whose every
// byte is shown as a three-character escape.
constexpr size_t kEntryNameCapacity = 3 * 255 + 1;

// Programs are never looked for in the current directory, which is usually
// the tree being examined: only along PATH, whose entries the host gives
// as absolute directories ending with the companions' own.
constexpr bool kProgramsFromCurrentDirectory = false;

}  // namespace dos
