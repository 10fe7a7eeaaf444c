// The block-text conversion against a plain model of its rule, over many
// random texts made of the characters that matter to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "blocktext_model.h"
#include "report/report.h"

namespace {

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
    const int32_t expected = model::blockValue(text);
    ASSERT_EQ(convertBlockText(block), expected) << "block text \"" << text << "\"";
    if (expected != 0) ++nonZero;
  }
  EXPECT_GT(nonZero, 1000) << "the random texts hardly ever hold a number";
}

}  // namespace
