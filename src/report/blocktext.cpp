// The number of non-contiguous blocks in the text the checker wrote: blanks,
// an optional sign, then decimal digits or "$" and hexadecimal digits.
#include "report/report.h"

namespace {

constexpr uint32_t kLargestDecimal = 2147483647u;

int digitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the digits from `pos` (1-based) to the end; false for no digits, a
// character that is no digit, or a value beyond the limit.
bool readDigits(const Text<10>& text, uint16_t pos, bool hex, uint32_t* value) {
  if (pos > text.length) return false;
  const uint32_t base = hex ? 16 : 10;
  const uint32_t limit = hex ? 0xFFFFFFFFu : kLargestDecimal;
  uint32_t result = 0;
  for (; pos <= text.length; ++pos) {
    const int digit = digitValue(text.at(pos), hex);
    if (digit < 0) return false;
    if (result > (limit - static_cast<uint32_t>(digit)) / base) return false;
    result = result * base + static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

}  // namespace

int32_t convertBlockText(const Text<10>& text) {
  uint16_t pos = 1;
  while (text.at(pos) == ' ') ++pos;

  bool negative = false;
  if (text.at(pos) == '+' || text.at(pos) == '-') {
    negative = text.at(pos) == '-';
    ++pos;
  }
  const bool hex = text.at(pos) == '$';
  if (hex) ++pos;

  uint32_t value = 0;
  if (!readDigits(text, pos, hex, &value)) return 0;
  // Hexadecimal takes all 32 bits: $FFFFFFFF is -1, as a 32-bit word.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}
