// The limits of the host backend: names, command tails, and the walk's depth
// from the stack the process may grow.
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>

#include "platform/posix/host.h"

namespace host {
namespace {

// Names and tails follow the host: a path at the host's limit, in the DOS
// view, fits whole, and a tail holds a line of two such paths.
constexpr uint16_t kNameLimit = dos::kPathCapacity;
constexpr uint16_t kTailLimit = dos::kLineCapacity;
// The walk's depth follows from the stack the process may grow. One level
// takes its directory search and a few words (under 1 KB, whatever the
// build); it is given twice that. The reserve holds what runs above the
// walk, the environment and arguments at the stack's top, and the calls the
// deepest level makes: a run's own deepest calls, reading the listing back,
// take about 220 KB, the command line's reading about 110 KB, as the host's
// texts are large. A stack smaller than the reserve holds no run.
// Directory searches read their directory whole and hold no descriptor
// while deeper levels run, so descriptors set no bound.
constexpr size_t kStackPerWalkLevel = 2048;
constexpr size_t kStackReserve = 512 * 1024;
// An unlimited stack is taken as this much: far more than any tree that
// fits the host's path limit needs.
constexpr size_t kUnlimitedStack = 64 * 1024 * 1024;
constexpr uint16_t kDeepestWalk = 0xFFFF;

}  // namespace

size_t stackBytes() {
  struct rlimit stack {};
  size_t bytes = kUnlimitedStack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < bytes)
    bytes = static_cast<size_t>(stack.rlim_cur);
  return bytes;
}

bool stackHoldsRun() { return stackBytes() >= kStackReserve; }

}  // namespace host

namespace dos {

uint16_t nameLimit() { return host::kNameLimit; }
uint16_t tailLimit() { return host::kTailLimit; }
uint16_t walkDepthLimit() {
  const size_t bytes = host::stackBytes();
  if (bytes <= host::kStackReserve) return 0;
  const size_t levels = (bytes - host::kStackReserve) / host::kStackPerWalkLevel;
  return static_cast<uint16_t>(levels < host::kDeepestWalk ? levels : host::kDeepestWalk);
}

bool walkReadsOnce() { return true; }

bool unmatchedNameEndsRun() { return true; }

}  // namespace dos
