// The stop after a failed channel operation: one line straight to handle 1,
// then the end of the process with the stop's number or, where the platform
// keeps a failed operation apart from the counts, a status of its own.
#include "run/console.h"

namespace {

// Exit statuses up to 200 are counts of fragmented files or blocks.
constexpr uint16_t kHighestCount = 200;
// Where a stop does not end with its number: no count, no error of the
// table and not a break's 255.
constexpr uint8_t kFailedOperationStatus = 250;

uint8_t stopStatus(uint16_t code) {
  if (dos::kRuntimeStopEndsWithItsNumber || code > kHighestCount) return static_cast<uint8_t>(code);
  return kFailedOperationStatus;
}

void addHexWord(Text<40>& line, uint16_t value) {
  const char* digits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) line.add(digits[(value >> shift) & 0xF]);
}

}  // namespace

void runtimeStop(uint16_t code, uint16_t site, uint16_t operation) {
  Text<40> line;
  line.add("Runtime error ");
  line.add(static_cast<char>('0' + code / 100 % 10));
  line.add(static_cast<char>('0' + code / 10 % 10));
  line.add(static_cast<char>('0' + code % 10));
  line.add(" at ");
  addHexWord(line, site);
  line.add(':');
  addHexWord(line, operation);
  line.add('.').add(dos::kUserLineEnd);

  uint16_t written = 0;
  dos::writeHandle(dos::kStdOut, line.bytes, line.length, &written);
  dos::terminate(stopStatus(code));
}
