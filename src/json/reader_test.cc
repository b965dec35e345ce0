/*
 * Checks what Parse and ParseView make of JSON texts: the value read, the error text and the
 * offset attached to an error. Tables of short texts go through Compact or ErrorOf, which parse a
 * text and turn the outcome into one string to compare. The InPlace tests read the same text
 * through both functions and compare the two documents, since an owned text may be decoded over
 * itself while a viewed one must stay as it is. Other tests cover duplicate keys, the depth limit
 * and the lifetime of an owned text.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/testing/oracle.h"
#include "json/testing/values.h"
#include "json/testing/widths.h"
#include "json/writer.h"

namespace zorv::json {
namespace {

// Parses and writes back, so that a table can give the expected value as compact text. A failed
// parse yields "error: " and its message, which shows up as an ordinary mismatch rather than as a
// read of a missing value.
std::string Compact(const std::string& text) {
  Result<Document> doc = Parse(text);
  if (!doc.ok()) return "error: " + doc.error().text();
  return *testing::Write(doc->root());
}

// A text that parses gives "(no error)", so an error that fails to appear is a readable mismatch
// too.
std::string ErrorOf(const std::string& text) {
  Result<Document> doc = Parse(text);
  return doc.ok() ? "(no error)" : doc.error().text();
}

// Members are written in byte order of their keys, not in the text's order: the object with "b",
// "a" and "" comes back with the empty key first.
TEST(Reader, ReadsOneValueWithWhiteSpaceAround) {
  struct Case {
    std::string text, compact;
  } cases[] = {
      {" \t\n\r 42 \r\n", "42"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"\"\"", "\"\""},
      {"[]", "[]"},
      {"{ }", "{}"},
      {"[ 1 , [ ] , { \"a\" : null } ]", "[1,[],{\"a\":null}]"},
      {"{\"b\":1,\"a\":[true,false],\"\":\"\"}", "{\"\":\"\",\"a\":[true,false],\"b\":1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compact(c.text), c.compact) << c.text;
}

// A text that ends inside a number, a literal or an escape is reported as if a blank followed it:
// "tru" names ' ' where 'e' was expected, while "[1," is an unexpected end. Bytes are named one at
// a time, as the code point of the same number: 0xEF, the first byte of a byte order mark, appears
// as U+00EF. In "01" the 0 is already a whole number, so the 1 comes after the top-level value.
TEST(Reader, SyntaxErrorsReadLikeGo) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"\f42", "invalid character '\\f' looking for beginning of value"},
      {"\x01", "invalid character '\\x01' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"1 2", "invalid character '2' after top-level value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\", "invalid character ' ' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"\\u12", "invalid character ' ' in \\u hexadecimal character escape"},
      {"-", "invalid character ' ' in numeric literal"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"[1e+]", "invalid character ']' in exponent of numeric literal"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"nulx", "invalid character 'x' in literal null (expecting 'l')"},
      {"fxlse", "invalid character 'x' in literal false (expecting 'a')"},
      // Syntax is checked before numbers are converted.
      {"[1e400,]", "invalid character ']' looking for beginning of value"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

TEST(Reader, ErrorsCarryTheOffset) {
  Result<Document> doc = Parse("[1,\n  x]");
  ASSERT_FALSE(doc.ok());
  ASSERT_NE(doc.error().Find<ErrorInfo>(), nullptr);
  // The offending byte is counted: "[1,", the line feed and two blanks are 6 bytes, and the x
  // makes 7.
  EXPECT_EQ(doc.error().Find<ErrorInfo>()->offset, 7u);
}

// Invalid input is replaced byte by byte, not sequence by sequence: the cut-off pair E2 82 gives
// two U+FFFD, and the encoded surrogate ED A0 80 gives three.
TEST(Reader, DecodesStringsAsGoDoes) {
  struct Case {
    std::string text, value;
  } cases[] = {
      {R"("\u00e9\/\b\f\n\r\t\"\\")", "\xC3\xA9/\b\f\n\r\t\"\\"},
      {"\"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", "h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      // Lone surrogates become U+FFFD; the escape after an unpaired high one is read on its own.
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udc00x")", "\xEF\xBF\xBDx"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      // Each byte outside valid UTF-8 becomes U+FFFD.
      {"\"a\xFF"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xE0\xA0"
       "A\\n\"",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "A\n"},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.text);
    ASSERT_TRUE(doc.ok()) << c.text << ": " << doc.error().text();
    EXPECT_EQ(doc->root().as_string(), c.value) << c.text;
    // The view must read the same although it may not write to c.text.
    Result<Document> view = ParseView(c.text);
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view->root().as_string(), c.value) << c.text;
    // Keys go through the same decoding.
    Result<Document> obj = Parse("{" + c.text + ":1}");
    ASSERT_TRUE(obj.ok());
    EXPECT_EQ((*obj->root().members().begin()).key, c.value) << c.text;
  }
}

// Adds nothing to Widths; a name of its own lets the tests below run once per block width, with
// 64-byte vectors allowed and with the smaller steps.
class InPlace : public testing::Widths {};
ZORV_JSON_BOTH_WIDTHS(InPlace);

// A document that owns its text decodes escaped strings over the text itself; one that views the
// caller's text copies them. Both read the same, long strings and neighbours included.
TEST_P(InPlace, StringsReadTheSameDecodedInPlaceOrCopied) {
  const std::string run(5000, 'x');
  const std::string escaped = R"(\"a\" \\ \u00e9\n)";  // 17 bytes of text for 9 decoded
  std::string many;
  // 17000 bytes of text that decode to 9000.
  for (int i = 0; i < 1000; ++i) many += escaped;
  const std::string cases[] = {
      R"("")",
      R"("\n")",
      "\"" + many + "\"",                                   // decoded length beyond what a source word holds
      "\"" + run + "\\n" + run + "\"",                      // plain runs around one escape
      "\"\\n\\n\xFF\xFF\xFFtail\"",                         // room for the first invalid byte only
      "\"\xFF" + many + "\xFF\"",                           // an invalid byte before any room is made
      "\"" + many + "\xFF\xFE" + run + "\\ud83d\\ude00\"",  // room enough for both
      [] {
        // Escapes of every kind among runs of every length, dense enough to be decoded in chunks.
        static const char* const kPieces[] = {R"(\")",     R"(\\)",           R"(\/)",     R"(\n)",    R"(\t)",
                                              R"(\u00e9)", R"(\ud83d\ude00)", R"(\ud800)", "\xC3\xA9", "<"};
        // The fixed seed gives the same string on each run, so a failure can be repeated.
        std::mt19937 rng(3);
        std::string s = "\"";
        while (s.size() < 20000) {
          s += kPieces[rng() % std::size(kPieces)];
          // About two runs in three are 0 to 7 bytes long, the others 0 to 79, so escapes stand
          // both close together and further apart than a 64-byte block.
          s += std::string(rng() % 3 ? rng() % 8 : rng() % 80, 'x');
        }
        return s + "\xFF\"";  // room made by then
      }(),
  };
  for (const std::string& c : cases) {
    // The same string serves as key and as two elements, with a plain member behind them: decoding
    // that wrote past its own string would damage a neighbour.
    const std::string text = "{" + c + ":[" + c + "," + c + "],\"next\":\"plain\"}";
    Result<Document> owned = Parse(text);
    Result<Document> viewed = ParseView(text);
    ASSERT_TRUE(owned.ok()) << owned.error().text();
    ASSERT_TRUE(viewed.ok());
    const Member first = *owned->root().members().begin();
    const Member first_viewed = *viewed->root().members().begin();
    EXPECT_EQ(first.key, first_viewed.key);
    EXPECT_EQ((*first.value.elements().begin()).as_string(), first_viewed.key);
    EXPECT_EQ(owned->root().Find("next")->as_string(), "plain");
    EXPECT_EQ(*testing::Write(owned->root()), *testing::Write(viewed->root()));
    EXPECT_EQ(oracle::Write(owned->root(), {.indent = true}), oracle::Write(viewed->root(), {.indent = true}));
  }
  // The comparisons above would pass if both ways lost the same bytes, so the length is also
  // checked by itself: 1000 times 9.
  EXPECT_EQ(Parse("\"" + many + "\"")->root().as_string().size(), 9000u);
}

TEST_P(InPlace, EscapesAtEveryOffsetReadTheSameDecodedInPlaceOrCopied) {
  // Decoding in place takes dense escapes a chunk at a time: whatever stands where a chunk starts
  // or ends must read as it does when the string is copied, errors included.
  const std::string specials[] = {
      R"(\")",       R"(\\)", R"(\\\")", R"(\\\\)", R"(\\\\\")",  R"(\u00e9)", R"(\ud83d\ude00)",
      R"(\ud800\\)", R"(\x)", R"(\u12)", "\\\xA2",  "\\\xC3\xA9", "\\\n",      "\xC3\xA9",
      "\xFF",        "\x01",  "\\",
  };
  // 200 bytes with two escapes in every five, so there is dense text for more than a 64-byte chunk
  // on either side of the special piece.
  std::string dense;
  for (int i = 0; i < 40; ++i) dense += R"(\"a\\)";
  for (const std::string& special : specials) {
    // 140 offsets are more than two 64-byte blocks, so the piece starts at each position within a
    // block.
    for (std::size_t offset = 0; offset < 140; ++offset) {
      const std::string text = "[\"" + dense + std::string(offset, 'b') + special + dense + "\",1]";
      Result<Document> owned = Parse(text);
      Result<Document> viewed = ParseView(text);
      ASSERT_EQ(owned.ok(), viewed.ok()) << special << " at " << offset;
      // Some pieces make the text invalid. The lone backslash does so indirectly: it pairs with
      // the first backslash of the dense text, the quote after that closes the string, and the 'a'
      // that follows is out of place.
      if (!owned.ok()) {
        EXPECT_EQ(owned.error().text(), viewed.error().text()) << special << " at " << offset;
        continue;
      }
      EXPECT_EQ(*testing::Write(owned->root()), *testing::Write(viewed->root())) << special << " at " << offset;
    }
  }
}

// The later value replaces the earlier one whole, without merging objects, and a later null wins
// as well. Keys that differ in case are different keys.
TEST(Reader, LastDuplicateKeyWins) {
  EXPECT_EQ(Compact(R"({"a":1,"b":2,"a":3})"), R"({"a":3,"b":2})");
  EXPECT_EQ(Compact(R"({"a":{"x":1},"a":{"y":2}})"), R"({"a":{"y":2}})");
  EXPECT_EQ(Compact(R"({"a":1,"A":2,"a":null})"), R"({"A":2,"a":null})");
  Result<Document> doc = Parse(R"({"k":"first","k":"second"})");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->root().Find("k")->as_string(), "second");
  // The size is 2 although both members have the key "k"; Find and the writer are what settle on
  // the last one.
  EXPECT_EQ(testing::Size(doc->root()), 2u);
}

// Wraps `inner` in `depth` pairs: Nested(2, "[", "7", "]") is "[[7]]".
std::string Nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// An empty innermost array counts as a level, so 10000 brackets pass and 10001 do not. The limit
// is noticed on the way in: a million brackets that are never closed report the depth, not the
// unexpected end.
TEST(Reader, NestingIsLimitedToTenThousandLevels) {
  EXPECT_TRUE(Parse(Nested(10000, "[", "", "]")).ok());
  EXPECT_TRUE(Parse(Nested(10000, "{\"a\":", "1", "}")).ok());
  EXPECT_EQ(ErrorOf(Nested(10001, "[", "", "]")), "invalid character '[' exceeded max depth");
  EXPECT_EQ(ErrorOf(Nested(10001, "{\"a\":", "1", "}")), "invalid character '{' exceeded max depth");
  EXPECT_EQ(ErrorOf(Nested(100000, "[", "", "]")), "invalid character '[' exceeded max depth");
  EXPECT_EQ(ErrorOf(std::string(1000000, '[')), "invalid character '[' exceeded max depth");
}

TEST(Reader, DeepValuesAreWrittenWithoutRecursion) {
  Result<Document> doc = Parse(Nested(10000, "[", "7", "]"));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(*testing::Write(doc->root()), Nested(10000, "[", "7", "]"));
  // Indented, the same depth would take 100 MB of blanks; a shallower one shows the layout.
  Result<Document> shallow = Parse(Nested(40, "[", "7", "]"));
  ASSERT_TRUE(shallow.ok());
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += std::string(2 * i, ' ') + "[\n";
  expected += std::string(2 * 40, ' ') + "7";
  // Each closing bracket brings its own line break in front, so the text ends without one. The
  // first stands at 78 blanks, one level left of the 7 at 80.
  for (int i = 39; i >= 0; --i) expected.append("\n").append(2 * i, ' ').append("]");
  EXPECT_EQ(oracle::Write(shallow->root(), {.indent = true}), expected);
}

TEST(Reader, OwnedTextOutlivesTheCallersCopy) {
  std::string text = R"({"plain":"abc","escaped":"a\nb"})";
  Result<Document> owned = Parse(text);
  // Overwrites the caller's string at the same length: a document that still referred to it would
  // read blanks.
  text.assign(text.size(), ' ');
  ASSERT_TRUE(owned.ok());
  // Moving the document must keep its strings readable, both the plain one and the one that had an
  // escape.
  Document moved = std::move(owned).value();
  EXPECT_EQ(moved.root().Find("plain")->as_string(), "abc");
  EXPECT_EQ(moved.root().Find("escaped")->as_string(), "a\nb");
}

}  // namespace
}  // namespace zorv::json
