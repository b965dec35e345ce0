#include "text/unicode.h"

#include <gtest/gtest.h>

namespace zorv::text {
namespace {

TEST(ToLowerSimple, MapsEachCasedScript) {
  struct Case {
    char32_t upper;
    char32_t lower;
  };
  const Case cases[] = {
      {'A', 'a'},         {'z', 'z'},         {'1', '1'},       {0xC4, 0xE4},      // Ä
      {0xDE, 0xFE},       {0xD7, 0xD7},       {0xDF, 0xDF},                        // Þ, ×, ß
      {0x100, 0x101},     {0x101, 0x101},     {0x130, 'i'},     {0x178, 0xFF},     // Ā, ā, İ, Ÿ
      {0x181, 0x253},     {0x1C4, 0x1C6},     {0x1C5, 0x1C6},   {0x1F6, 0x195},    // Ɓ, Ǆ, ǅ, Ƕ
      {0x391, 0x3B1},     {0x3A3, 0x3C3},     {0x386, 0x3AC},   {0x3C2, 0x3C2},    // Greek
      {0x410, 0x430},     {0x401, 0x451},     {0x460, 0x461},   {0x4C0, 0x4CF},    // Cyrillic
      {0x531, 0x561},     {0x10A0, 0x2D00},   {0x1E9E, 0xDF},   {0x1F08, 0x1F00},  // Armenian, Georgian, ẞ
      {0x2126, 0x3C9},    {0x212A, 'k'},      {0x2160, 0x2170}, {0xFF21, 0xFF41},  // Ω, K, Ⅰ, Ａ
      {0x10400, 0x10428}, {0x1E900, 0x1E922},                                      // Deseret, Adlam
  };
  for (const Case& c : cases) EXPECT_EQ(ToLowerSimple(c.upper), c.lower) << std::hex << static_cast<uint32_t>(c.upper);
}

TEST(ToLowerSimple, LowersTextsLikeGoStringsToLower) {
  EXPECT_EQ(ToLowerSimple("HTTPProxy-1"), "httpproxy-1");
  EXPECT_EQ(ToLowerSimple("\xc3\x84rger \xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91"),
            "\xc3\xa4rger \xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1");  // Ärger ΣΟΦΙΑ, no final sigma
  EXPECT_EQ(ToLowerSimple("A\xffZ"), "a\xef\xbf\xbdz");                // an invalid byte becomes U+FFFD
  EXPECT_EQ(ToLowerSimple("\xc4\xb0"), "i");
}

TEST(Classes, PrintAndSpaceFollowGo) {
  for (char32_t r : {char32_t{' '}, char32_t{'~'}, char32_t{0xE4}, char32_t{0x300}, char32_t{0x2713}, char32_t{0x1F600},
                     char32_t{0xFFFD}, char32_t{0x4E00}, char32_t{0x1FAE8}}) {
    EXPECT_TRUE(IsPrint(r)) << std::hex << static_cast<uint32_t>(r);
  }
  for (char32_t r : {char32_t{'\t'}, char32_t{0x7F}, char32_t{0x85}, char32_t{0xA0}, char32_t{0xAD}, char32_t{0x200B},
                     char32_t{0x2028}, char32_t{0xFEFF}, char32_t{0xE000}, char32_t{0x378}, char32_t{0x10FFFF}}) {
    EXPECT_FALSE(IsPrint(r)) << std::hex << static_cast<uint32_t>(r);
  }
  EXPECT_TRUE(IsSpace(0x85));
  EXPECT_TRUE(IsSpace(0x3000));
  EXPECT_FALSE(IsSpace(0x200B));
  EXPECT_EQ(TrimRightSpace("a b \t\r\n\xe3\x80\x80"), "a b");
  EXPECT_EQ(TrimRightSpace("x \xff "), "x \xff");
  EXPECT_EQ(TrimSpace("\xc2\xa0 hi\r\n"), "hi");
  EXPECT_EQ(TrimSpace(" \n "), "");
}

}  // namespace
}  // namespace zorv::text
