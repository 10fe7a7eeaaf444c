// The block-text rule stated plainly over std::string, for checking the
// conversion against it: blanks, a sign, then decimal digits within a
// signed 32-bit value or "$" and hexadecimal digits within 32 bits,
// reaching the end; anything else is 0.
#pragma once

#include <cstdint>
#include <string>

namespace model {

inline int32_t blockValue(const std::string& text) {
  size_t pos = text.find_first_not_of(' ');
  if (pos == std::string::npos) return 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  bool hex = pos < text.size() && text[pos] == '$';
  if (hex) ++pos;
  if (pos == text.size()) return 0;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    int digit = c >= '0' && c <= '9'                 ? c - '0'
                : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                     : -1;
    if (digit < 0) return 0;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > (hex ? 0xFFFFFFFFull : 0x7FFFFFFFull)) return 0;
  }
  uint32_t word = static_cast<uint32_t>(value);
  if (negative) word = 0u - word;
  return static_cast<int32_t>(word);
}

}  // namespace model
