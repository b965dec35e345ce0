#include "text/utf8.h"

#include <gtest/gtest.h>

namespace zorv::text {
namespace {

TEST(DecodeRune, AcceptsOnlyShortestFormsOfValidCodePoints) {
  struct Case {
    std::string in;
    char32_t rune;
    std::size_t width;
  };
  const Case cases[] = {
      {"", kRuneError, 0},
      {"a", 'a', 1},
      {"\xc3\xa4x", 0xE4, 2},
      {"\xe2\x9c\x93", 0x2713, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\x80", kRuneError, 1},      // stray continuation
      {"\xc0\x80", kRuneError, 1},  // overlong NUL
      {"\xc1\xbf", kRuneError, 1},
      {"\xe0\x80\xaf", kRuneError, 1},      // overlong
      {"\xed\xa0\x80", kRuneError, 1},      // surrogate
      {"\xf4\x90\x80\x80", kRuneError, 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", kRuneError, 1},
      {"\xe2\x9c", kRuneError, 1},  // truncated
      {"\xc3(", kRuneError, 1},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << c.in;
    EXPECT_EQ(d.width, c.width) << c.in;
  }
}

TEST(Utf8, EncodesAndCounts) {
  std::string out;
  for (char32_t r : {char32_t{'a'}, char32_t{0xE4}, char32_t{0x2713}, char32_t{0x1F600}, char32_t{0xD800}}) {
    AppendRune(out, r);
  }
  EXPECT_EQ(out, "a\xc3\xa4\xe2\x9c\x93\xf0\x9f\x98\x80\xef\xbf\xbd");
  EXPECT_EQ(RuneCount(out), 5u);
  EXPECT_EQ(RuneCount("\xff\xfe"
                      "ab"),
            4u);
}

}  // namespace
}  // namespace zorv::text
