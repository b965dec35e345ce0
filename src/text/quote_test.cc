#include "text/quote.h"

#include <gtest/gtest.h>

namespace zorv::text {
namespace {

TEST(Quote, EscapesLikeGo) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"fils", "\"fils\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\tb\nc\rd\a\b\f\v", "\"a\\tb\\nc\\rd\\a\\b\\f\\v\""},
      {std::string("\x00\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
      {"\xff"
       "a\xc3",
       "\"\\xffa\\xc3\""},                      // invalid bytes
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // an encoded surrogate is three bad bytes
      {"Ärger ✓ 日本", "\"Ärger ✓ 日本\""},     // printable stays
      {"\xc2\xa0|\xc2\x85|\xe2\x80\x8b", "\"\\u00a0|\\u0085|\\u200b\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
      {"'`", "\"'`\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(QuoteRune, QuotesOneCharacter) {
  EXPECT_EQ(QuoteRune('x'), "'x'");
  EXPECT_EQ(QuoteRune('\''), "'\\''");
  EXPECT_EQ(QuoteRune('"'), "'\"'");
  EXPECT_EQ(QuoteRune('\n'), "'\\n'");
  EXPECT_EQ(QuoteRune(0), "'\\x00'");
  EXPECT_EQ(QuoteRune(0xC3), "'\xc3\x83'");  // a lone byte of a UTF-8 sequence, as a code point
  EXPECT_EQ(QuoteRune(0x85), "'\\u0085'");
  EXPECT_EQ(QuoteRune(0xD800), "'\xef\xbf\xbd'");
}

TEST(QuoteBack, UsesBackQuotesWherePossible) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"nosuch", "`nosuch`"},
      {"", "``"},
      {"tab\there", "`tab\there`"},
      {"ä ✓", "`ä ✓`"},
      {"a`b", "\"a`b\""},
      {"line\n", "\"line\\n\""},
      {"\x7f", "\"\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"\xef\xbb\xbf"
       "x",
       "\"\\ufeffx\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteBackOrDouble(c.in), c.want) << c.in;
  EXPECT_EQ(QuoteBackList({}), "[]");
  EXPECT_EQ(QuoteBackList({"a", "b c", "d`"}), "[`a` `b c` \"d`\"]");
}

}  // namespace
}  // namespace zorv::text
