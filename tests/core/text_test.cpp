// The text type's comparison: the same length and the same bytes.
#include <gtest/gtest.h>

#include "run/text.h"

namespace {

TEST(TextEquals, ComparesLengthAndBytes) {
  Text<4> text;
  text.assign("ab");
  EXPECT_TRUE(text.equals("ab"));
  EXPECT_FALSE(text.equals("a"));
  EXPECT_FALSE(text.equals("abc"));
  EXPECT_FALSE(text.equals("aB"));
  EXPECT_FALSE(text.equals(""));
  text.clear();
  EXPECT_TRUE(text.equals(""));
}

// A text holding a NUL is longer than the string that ends there, and the
// string is not read past its end.
TEST(TextEquals, ANulInTheTextEndsNoComparison) {
  const char shorter[] = {'h', '\0', 'x', '\0'};
  Text<2> key;
  key.assign("h\0", 2);
  EXPECT_FALSE(key.equals(shorter));
  const char padded[] = {'h', '\0', '\0'};
  EXPECT_FALSE(key.equals(padded));
}

}  // namespace
