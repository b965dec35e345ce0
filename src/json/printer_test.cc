/*
 * Holds the indented display of JSON texts to fixed results and, where texts are generated, to
 * what ShownThroughDocument makes of the same text. Three tests take the output two ways, as a
 * returned string and as pieces joined from a sink, and both must match. TextMaker supplies random
 * texts from a single generator. ContainerWords changes a process-wide setting for the length of a
 * test and must put it back for the tests that follow.
 */
#include "json/printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/testing/oracle.h"
#include "json/testing/values.h"

namespace zorv::json {
namespace {

using oracle::PrettyPrintOrRaw;
using oracle::ShownThroughDocument;

TEST(PrettyPrintOrRaw, RewritesOneJsonValueAndPassesOtherTextThrough) {
  // 9007199254740993 is 2^53 + 1, which no double holds; its 16 digits are past the 15 that may be
  // copied, so it is converted and comes out as 9007199254740992. 1e400 is well-formed but beyond
  // a double's range, so it is treated as plain text.
  struct Case {
    std::string text, shown;
  } cases[] = {
      {R"({"b":1,"a":[]})", "{\n  \"a\": [],\n  \"b\": 1\n}"},
      {"42", "42"},
      {"  42 \n", "42"},
      {"\"a<b\"", "\"a\\u003cb\""},
      {"9007199254740993", "9007199254740992"},
      {"[1.0, 1e2, 0.0000001, -0, 1e21]", "[\n  1,\n  100,\n  1e-7,\n  -0,\n  1e+21\n]"},
      {R"({"z":{"y":[{},[],{"x":null}]}})",
       "{\n  \"z\": {\n    \"y\": [\n      {},\n      [],\n      {\n        \"x\": null\n      }\n    ]\n  }\n}"},
      {R"("caf\u00e9 \u2028")", "\"caf\xC3\xA9 \\u2028\""},
      {"{\"k\":\"\xFF\"}", "{\n  \"k\": \"\xEF\xBF\xBD\"\n}"},
      // Not one JSON value: unchanged, byte for byte.
      {"1 2", "1 2"},
      {"{} trailing words", "{} trailing words"},
      {"plain words\n", "plain words\n"},
      {"", ""},
      {"1e400", "1e400"},
      {"[[[", "[[["},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrettyPrintOrRaw(c.text), c.shown) << c.text;
    // Joining the pieces keeps the check independent of where the output is cut.
    std::string streamed;
    PrettyPrintOrRaw(c.text, [&](std::string_view piece) { streamed += piece; });
    EXPECT_EQ(streamed, c.shown) << c.text;
  }
}

// The writer looks at strings a block at a time, reading past the end of a string when the
// bytes there are its own (the source text or the arena's pad): a character that needs
// attention must be found at every offset within a block, near the end of the text too.
TEST(PrettyPrintOrRaw, FindsSpecialCharactersAtEveryOffset) {
  struct Special {
    std::string in_json, shown;
  } specials[] = {
      {R"(\")", R"(\")"},
      {"<", R"(\u003c)"},
      {R"(\n)", R"(\n)"},
      {"\xE2\x80\xA8", R"(\u2028)"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // the euro sign shares its first byte with U+2028
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const Special& sp : specials) {
    for (std::size_t before = 0; before <= 34; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{16}}) {
        std::string pad_before(before, 'a'), pad_after(after, 'b');
        // As it stands in the text (unless it is escaped there) and decoded into the arena.
        for (std::string escape : {"", R"(\/)"}) {
          std::string in = escape + pad_before + sp.in_json + pad_after;
          std::string shown = "\"" + std::string(escape.empty() ? "" : "/") + pad_before + sp.shown + pad_after + "\"";
          EXPECT_EQ(PrettyPrintOrRaw("\"" + in + "\""), shown) << in;
          // A key is first examined by Key to see whether it can be copied, while an array element
          // goes straight to String, so the two take different paths. The 20 blanks leave bytes to
          // read beyond the last token; in the check above, the closing quote is the text's last
          // byte.
          EXPECT_EQ(PrettyPrintOrRaw("{\"" + in + "\":[\"" + in + "\"]}" + std::string(20, ' ')),
                    "{\n  " + shown + ": [\n    " + shown + "\n  ]\n}")
              << in;
        }
      }
    }
  }
}

// Random texts, mostly JSON: strings of every escape and special byte, numbers of every form,
// objects with unsorted and repeated keys, nesting, odd white space; a few spoilt.
class TextMaker {
 public:
  // Equal seeds repeat the same texts within one build. The operands of + may be evaluated in any
  // order, so another compiler can hand the same draws to different parts.
  explicit TextMaker(unsigned seed) : rng_(seed) {}

  std::string Text() {
    static const char* const kSpaces[] = {"", " ", "\n", "\t ", "\r\n"};
    std::string t = Pick(kSpaces) + Value(0) + Pick(kSpaces);
    // Three cases in 40 are spoilt, yet the result can still be JSON: doubling 1 gives 11, and a
    // cut may remove nothing. The expected output therefore has to come from the text, not from
    // the case taken.
    switch (rng_() % 40) {
      case 0: return t + " x";
      case 1: return t.substr(0, rng_() % (t.size() + 1));
      case 2: return t + t;
      default: return t;
    }
  }

 private:
  template <std::size_t N>
  std::string Pick(const char* const (&from)[N]) {
    return from[rng_() % N];
  }

  std::string String(int most) {
    static const char* const kPieces[] = {"a",
                                          "b",
                                          "zeta",
                                          "<",
                                          ">",
                                          "&",
                                          R"(\")",
                                          R"(\\)",
                                          R"(\/)",
                                          R"(\n)",
                                          R"(\t)",
                                          R"(\b)",
                                          R"(\f)",
                                          R"(\r)",
                                          R"(\u0000)",
                                          R"(\u001f)",
                                          R"(\u007f)",
                                          R"(\u00e9)",
                                          R"(\u003C)",
                                          R"(\u2028)",
                                          R"(\u2029)",
                                          R"(\ud83d\ude00)",
                                          R"(\ud800)",
                                          R"(\udc00x)",
                                          R"(\ud800\u0041)",
                                          R"(\uDBFF\uDFFF)",
                                          "\xC3\xA9",
                                          "\xE2\x80\xA8",
                                          "\xE2\x80\xA9",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "\xFF",
                                          "\xC0\x80",
                                          "\xED\xA0\x80",
                                          "\xE2\x82",
                                          "\xF4\x90\x80\x80",
                                          "xxxxxxxxxxxxxxxxxxxx",
                                          " ",
                                          "\x7F"};
    std::string s = "\"";
    for (int n = rng_() % (most + 1); n > 0; --n) s += Pick(kPieces);
    return s + "\"";
  }

  std::string Number() {
    // The values lie on both sides of the limits in NumberForm. 123456789012345 has 15 digits and
    // is copied, 1234567890123456 has 16 and is converted. 0.000001 has five zeros after the point
    // and is copied, 0.0000001 has six and takes exponent form. A text holding 1e400 or 01 is not
    // accepted as JSON and is shown as it is.
    static const char* const kNumbers[] = {"0",
                                           "-0",
                                           "1",
                                           "-1",
                                           "0.0",
                                           "-0.000",
                                           "1.500",
                                           "0.333",
                                           "217226.000",
                                           "1e2",
                                           "1E+2",
                                           "1e-7",
                                           "0.000001",
                                           "0.0000001",
                                           "0.0000012",
                                           "0.00000100",
                                           "123456789012345",
                                           "1234567890123456",
                                           "9007199254740993",
                                           "12345678901234567890",
                                           "1.5e300",
                                           "1e400",
                                           "-1e400",
                                           "1e-400",
                                           "0.1",
                                           "100.25",
                                           "3.14159265358979",
                                           "3.141592653589793",
                                           "123456.7890123456",
                                           "1e21",
                                           "999999999999999999999",
                                           "100000000000000000000",
                                           "5e-324",
                                           "1.7976931348623157e308",
                                           "-12.5",
                                           "10.0",
                                           "1.000000000000001",
                                           "0.10000000000000001",
                                           "0.30000000000000004",
                                           "123.456000",
                                           "-0.0000009",
                                           "1234567890.12345",
                                           "0.123456789012345",
                                           "0.1234567890123456",
                                           "12345678901234.56",
                                           "123456789012345.6",
                                           "100e-2",
                                           "-0.0e5",
                                           "01",
                                           "1.",
                                           "-"};
    return Pick(kNumbers);
  }

  // Three draws in ten give a scalar, three an array and four an object. Past depth 4 a scalar is
  // forced, which ends the recursion, so at most five containers nest.
  std::string Value(int depth) {
    const unsigned r = rng_() % 10;
    if (depth > 4 || r < 3) {
      switch (rng_() % 5) {
        case 0:
        case 1: return String(6);
        case 2:
        case 3: return Number();
        default: return rng_() % 2 ? "true" : (rng_() % 2 ? "false" : "null");
      }
    }
    static const char* const kSpaces[] = {"", "", " ", "\n  "};
    std::string s;
    if (r < 6) {
      s = "[";
      for (int n = rng_() % 5; n > 0; --n) s += Value(depth + 1) + Pick(kSpaces) + (n > 1 ? "," : "");
      return s + "]";
    }
    std::vector<std::string> keys;
    for (int n = rng_() % 6; n > 0; --n) keys.push_back(String(3));
    // In about a third of the objects that have keys, one key is appended again and its later
    // value has to win: b, a, b shows a and then the second b.
    if (!keys.empty() && rng_() % 3 == 0) keys.push_back(keys[rng_() % keys.size()]);
    s = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      s += Pick(kSpaces) + keys[i] + Pick(kSpaces) + ":" + Pick(kSpaces) + Value(depth + 1);
      if (i + 1 < keys.size()) s += ",";
    }
    return s + Pick(kSpaces) + "}";
  }

  // Every choice draws from this one generator, so an added or removed draw shifts the texts made
  // after it.
  std::mt19937 rng_;
};

// Where containers end is kept in one word each, or in two for texts of 4 GiB and more: both
// ways are compared.
class ContainerWords : public ::testing::TestWithParam<bool> {
 protected:
  // The printer's constructor asks OneWordContainers anew how the words are stored, separately
  // from the check that stored them. The setting must therefore not change between checking a text
  // and writing it.
  void SetUp() override { detail::one_word_containers_allowed = GetParam(); }
  // Runs even when an ASSERT ended the test early, so later tests find the one-word form allowed
  // again.
  void TearDown() override { detail::one_word_containers_allowed = true; }
};
INSTANTIATE_TEST_SUITE_P(PrettyPrintOrRaw, ContainerWords, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OneWord" : "TwoWords";
                         });

TEST_P(ContainerWords, ShowsWhatTheDocumentReadFromTheTextShows) {
  std::vector<std::string> texts = {
      std::string(10000, '[') + std::string(10000, ']'),
      std::string(10001, '[') + std::string(10001, ']'),
      [] {
        std::string deep;
        // Each round opens an object, an array and an object, so the text nests 9000 deep, far
        // beyond the 16 depths that keep a shape. As a sorts before z, each z is written only
        // after its a has been closed, and the members of all open objects must be kept until
        // then.
        for (int i = 0; i < 3000; ++i) deep += R"({"b":[{"z":1,"a":)";
        deep += "\"x\"";
        for (int i = 0; i < 3000; ++i) deep += "}]}";
        return deep;
      }(),
      [] {
        // More members than a small object has, with repeated keys, each holding containers.
        std::string wide = "{";
        // 7 and 23 have no common factor, so i and i + 23 share a key: k0 comes at 0, 23 and 46,
        // and the value from 46 is shown. Containers inside the dropped members are numbered too,
        // and the printer has to step over them.
        for (int i = 0; i < 60; ++i) {
          wide += (i ? "," : "") + std::string("\"k") + std::to_string(i * 7 % 23) + "\":{\"z\":" + std::to_string(i) +
                  ",\"a\":[" + std::to_string(i) + ",{\"y\":1,\"b\":2}]}";
        }
        return wide + "}";
      }(),
      // Keys that compare only once decoded.
      std::string("{\"\\u0062\":1,\"b\":2,\"\xFF\":3,\"\xEF\xBF\xBD\":4,") +
          "\"a\\u0000\":5,\"a\":6,\"\\ud800\":7,\"<\":9,\"\\u003c\":10}",
      "\"" + std::string(5000, 'x') + "\\n" + std::string(3000, '<') + "\"",
      "1" + std::string(308, '0'),
      "1" + std::string(309, '0'),
      "0." + std::string(400, '0') + "1",
  };
  {
    // Lists of records that repeat, or almost repeat, the keys of the record before: longer,
    // shorter, one key changed, keys equal only once decoded, repeated keys, many keys.
    std::vector<std::vector<std::string>> shapes = {
        {"zeta", "name", "values", "meta", "alpha"},
        {"zeta", "name", "values"},
        {"zeta", "name", "values", "meta", "alpha", "extra"},
        {"zeta", "nam", "values", "meta", "alpha"},
        {"zeta", "namee", "values", "meta", "alpha"},
        {"b", "a", "b"},
        {"\\u0062", "a", "b"},
        {"\\u0062", "a", "\\u0061"},
        {"<", "&", "\xFF", "\\\"", "\xE2\x80\xA8"},
        {},
    };
    std::vector<std::string> many;
    // Gives 20 keys, 17 of them distinct: k2, k1, k0, then k16 down to k0. That is below the 64
    // members up to which a shape is remembered.
    for (int i = 19; i >= 0; --i) many.push_back("k" + std::to_string(i % 17));
    shapes.push_back(many);
    // An object of the given keys whose values are numbers, the first one `depth` objects of the
    // same keys deep.
    std::function<std::string(const std::vector<std::string>&, int)> record = [&record](const auto& keys, int depth) {
      std::string r = "{";
      for (std::size_t i = 0; i < keys.size(); ++i) {
        r += (i ? "," : "") + ("\"" + keys[i] + "\":");
        // A number is its key's position, so the output tells which of equal keys was kept: b, a,
        // b gives 0, 1, 2 and shows b as 2. The nested object goes into the first member, which in
        // that case is the one dropped.
        r += depth > 0 && i == 0 ? record(keys, depth - 1) : std::to_string(i);
      }
      return r + "}";
    };
    for (const auto& a : shapes) {
      for (const auto& b : shapes) {
        // With a and b non-empty and different, the second record matches the shape left by the
        // first, b replaces it, a replaces it back, and the last b misses again. With a and b the
        // same, the records after the first all match.
        std::string list = "[" + record(a, 0) + "," + record(a, 1) + "," + record(b, 0) + "," + record(a, 0) + "," +
                           record(b, 1) + "]";
        texts.push_back(list);
        // The same keys one level down too.
        texts.push_back("[{\"x\":" + list + ",\"y\":" + record(b, 0) + "},{\"x\":" + record(a, 0) + "}]");
      }
    }
  }
  TextMaker maker(7);
  for (int i = 0; i < 1000; ++i) texts.push_back(maker.Text());
  int json = 0;
  for (const std::string& text : texts) {
    const std::string expected = ShownThroughDocument(text);
    if (Result<Document> doc = ParseView(text); doc.ok()) {
      ++json;
      // Compares two writers on the Document itself, so a failure here is separate from printing
      // straight from the text.
      ASSERT_EQ(*testing::Write(doc->root()), oracle::Write(doc->root())) << text;
    }
    ASSERT_EQ(PrettyPrintOrRaw(text), expected) << text;
    std::string streamed;
    PrettyPrintOrRaw(text, [&](std::string_view piece) { streamed += piece; });
    ASSERT_EQ(streamed, expected) << text;
  }
  EXPECT_GT(json, 500);  // the texts are mostly JSON, so the writing passes are what is compared
}

TEST(PrettyPrintOrRaw, FindsWhiteSpaceWhereverItStandsBetweenTokens) {
  // A compact text is written without a look for white space: one blank anywhere between its
  // tokens (or around them) must still be found, in a text that spans several blocks.
  const std::string compact =
      R"([{"zeta":1,"name":"a \"b\"","values":[1,0.50,true,null,[],{}],"meta":{"b":"x","a":"<"}},)"
      R"({"zeta":2,"name":"c","values":[2,1e2,false,null,[],{}],"meta":{"b":"y","a":"&"}},[[]],{},[1]])";
  const std::string expected = ShownThroughDocument(compact);
  ASSERT_EQ(PrettyPrintOrRaw(compact), expected);
  bool in_string = false;
  for (std::size_t i = 0; i <= compact.size(); ++i) {
    // Flips after a quote that has no backslash before it, so the escaped quotes around b do not
    // count. Looking back one byte is enough because the sample holds no escaped backslash.
    if (i > 0 && compact[i - 1] == '"' && (i < 2 || compact[i - 2] != '\\')) in_string = !in_string;
    const auto structural = [&](std::size_t at) {
      return at < compact.size() && std::string_view("{}[]:,").find(compact[at]) != std::string_view::npos;
    };
    // Of two neighbouring JSON tokens at least one is a bracket, colon or comma, so this finds all
    // the gaps. Elsewhere a blank would split a token such as 0.50 or true. Testing i == 0 first
    // keeps i - 1 from wrapping round.
    if (in_string || !(i == 0 || i == compact.size() || structural(i - 1) || structural(i))) continue;
    for (const char* blank : {" ", "\n", "\r\n\t"}) {
      const std::string text = compact.substr(0, i) + blank + compact.substr(i);
      ASSERT_EQ(PrettyPrintOrRaw(text), expected) << text;
    }
  }
}

TEST(PrettyPrintOrRaw, SinkReceivesLargeOutputInPieces) {
  std::string text = "[";
  // A record is written in about 55 bytes, as <&> grows from 3 bytes to 18, which makes some 1.1
  // MB in all. At 64 KiB a piece that is around 17 pieces, far above the 3 asked for below.
  for (int i = 0; i < 20000; ++i) text += (i ? ",{\"k\":" : "{\"k\":") + std::to_string(i) + ",\"s\":\"<&>\"}";
  text += "]";
  std::string whole = PrettyPrintOrRaw(text);
  std::string streamed;
  int pieces = 0;
  PrettyPrintOrRaw(text, [&](std::string_view piece) {
    streamed += piece;
    ++pieces;
  });
  EXPECT_EQ(streamed, whole);
  EXPECT_GT(pieces, 3);
}

// A writer told to stop gets no further piece, the last one included.
TEST(IndentedText, StopEndsTheOutputAfterAPiece) {
  std::string text = "[";
  // The output is roughly 470 KB, about seven pieces, so some is left over when the writer stops
  // after one or two.
  for (int i = 0; i < 20000; ++i) text += (i ? ",{\"k\":" : "{\"k\":") + std::to_string(i) + "}";
  text += "]";
  const std::string whole = PrettyPrintOrRaw(text);
  for (int wanted : {1, 2}) {
    std::string streamed;
    int pieces = 0;
    // The temporary from Check lives until Write returns, and text outlives it, as it must, since
    // IndentedText only views the text.
    IndentedText::Check(text)->Write(
        [&](std::string_view piece) {
          streamed += piece;
          ++pieces;
        },
        [&] { return pieces >= wanted; });
    // Flush asks for a stop right after handing on a piece, which ends the loop in Run, and Write
    // asks again before the remainder, so the count is exact.
    EXPECT_EQ(pieces, wanted);
    EXPECT_LT(streamed.size(), whole.size());
    EXPECT_EQ(streamed, whole.substr(0, streamed.size()));
  }
}

}  // namespace
}  // namespace zorv::json
