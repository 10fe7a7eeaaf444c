// The block-text conversion against a plain model of its rule, over many
// random texts made of the characters that matter to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "report/report.h"

namespace {

// Blanks, a sign, then decimal digits within a signed 32-bit value or "$"
// and hexadecimal digits within 32 bits, reaching the end; else 0.
int32_t modelValue(const std::string& text) {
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

TEST(BlockTextModel, AgreesOnRandomTexts) {
  const std::string alphabet = "  +-$0123456789999aAfFgx.";
  std::mt19937 random(20261222);
  std::uniform_int_distribution<size_t> length(0, 10);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  int nonZero = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
    Text<10> block;
    block.assign(text.c_str());
    const int32_t expected = modelValue(text);
    ASSERT_EQ(convertBlockText(block), expected) << "block text \"" << text << "\"";
    if (expected != 0) ++nonZero;
  }
  EXPECT_GT(nonZero, 1000) << "the random texts hardly ever hold a number";
}

}  // namespace
