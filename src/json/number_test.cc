/*
 * Pins down how numbers travel between text and double in both directions. Tables fix the written
 * form, the rounding of what is read, and the errors for numbers too large to read or not finite
 * when written. A fixture of bit patterns then repeats the round trip on thousands of values.
 * Written forms are checked through testing::FormatNumber and through the oracle, so the two have
 * to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "json/reader.h"
#include "json/testing/oracle.h"
#include "json/testing/values.h"
#include "json/writer.h"

namespace zorv::json {
namespace {

// A failed parse is reported with its text and gives NaN, which equals nothing, so a caller's
// comparison fails as well instead of passing by chance.
double Read(const std::string& text) {
  Result<Document> doc = Parse(text);
  EXPECT_TRUE(doc.ok()) << text << ": " << doc.error().text();
  return doc.ok() ? doc->root().as_number() : std::nan("");
}

// The table sits on both sides of each switch to exponent form: 0.000001 stays as it is but
// 0.0000001 becomes 1e-7, and 1e20 is written out in digits but 1e21 is not.
TEST(Number, FormatsLikeGo) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {100, "100"},
      {-0.0, "-0"},
      {0, "0"},
      {0.1, "0.1"},
      {-123.456, "-123.456"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {123456789012345678901.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {-9223372036854775808.0, "-9223372036854776000"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::FormatNumber(c.value), c.text) << c.text;
    EXPECT_EQ(oracle::Write(Parse(c.text)->root()), c.text);
  }
}

// 9007199254740993 lies midway between two doubles and goes to the even one, 9007199254740992. Too
// small is no error: 3e-324 rounds up to the smallest double, 5e-324, while 1e-400 becomes 0 and
// keeps its sign.
TEST(Number, ReadsLikeGo) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.0", 1},
      {"1e2", 100},
      {"1E+2", 100},
      {"0.0000001", 1e-7},
      {"9007199254740993", 9007199254740992.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"5e-324", 5e-324},
      {"3e-324", 5e-324},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"0e99999", 0},
      {"-0", -0.0},
      {"-0.0", -0.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    double got = Read(c.text);
    EXPECT_EQ(got, c.value) << c.text;
    // -0.0 == 0.0 holds, so the comparison above cannot tell the zeros apart.
    EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.text;
  }
}

TEST(Number, OutOfRangeIsAnError) {
  // 1.8e308 is just past the largest double, about 1.7977e308; 1000000000e300 has an exponent
  // within range and overflows only together with its digits.
  for (const char* text : {"1e400", "-1e400", "[1,1.8e308]", "1000000000e300"}) {
    Result<Document> doc = Parse(text);
    ASSERT_FALSE(doc.ok()) << text;
    // Inside an array the message names the offending element, not the whole text.
    std::string number = text[0] == '[' ? "1.8e308" : text;
    EXPECT_EQ(doc.error().text(), "json: cannot unmarshal number " + number + " into Go value of type float64");
  }
  // Read as a record, such numbers are converted only by the fields that want them.
  for (const char* text : {"1e400", "-1e400", "[1,1.8e308]", "1000000000e300"}) {
    Result<Document> doc = ParseViewForRecord(text);
    ASSERT_TRUE(doc.ok()) << text;
    Value v = doc->root();
    if (v.is_array()) {
      auto it = v.elements().begin();
      // Steps past the 1 to the element that overflows.
      v = *++it;
    }
    EXPECT_TRUE(std::isinf(v.as_number())) << text;
    // For the array text[0] is '[', so a positive infinity is expected, which suits 1.8e308.
    EXPECT_EQ(std::signbit(v.as_number()), text[0] == '-') << text;
  }
  EXPECT_FALSE(ParseViewForRecord("[1e400,]").ok());  // the syntax still counts
}

TEST(Number, NonFiniteValuesAreRefused) {
  struct Case {
    double value;
    const char* error;
  } cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const Case& c : cases) {
    Writer w;
    // The chain carries on after the refused number, and the error is looked for only in what
    // Finish returns.
    w.BeginObject().Key("x").Number(c.value).EndObject();
    Result<std::string> out = w.Finish();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().text(), c.error);
  }
}

TEST(Number, IntegersAreExact) {
  Writer w;
  // The extremes would not survive a trip through double: the first table shows
  // -9223372036854775808.0 written as -9223372036854776000.
  w.BeginArray().Int(INT64_MIN).Int(INT64_MAX).Int(0).Int(-1).EndArray();
  EXPECT_EQ(*w.Finish(), "[-9223372036854775808,9223372036854775807,0,-1]");
}

// JavaScript's String(x) agrees with Go's float form except for -0; testdata/gen_numbers.js
// made the fixture.
TEST(Number, AgreesWithJavaScriptOnThousandsOfValues) {
  std::ifstream in(std::string(ZORV_SOURCE_DIR) + "/src/json/testdata/numbers.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string hex, text;
    fields >> hex >> text;
    // Each fixture line holds a double's bits in hex and then its expected text, so the value
    // under test does not depend on any decimal parser.
    std::uint64_t bits = std::stoull(hex, nullptr, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (value == 0) continue;
    ++n;
    EXPECT_EQ(testing::FormatNumber(value), text) << hex;
    EXPECT_EQ(oracle::Write(Parse(text)->root()), text) << hex;
    double back = Read(text);
    std::uint64_t back_bits;
    std::memcpy(&back_bits, &back, sizeof back);
    // Comparing bits demands the very same double back, with no tolerance.
    EXPECT_EQ(back_bits, bits) << text;
  }
  // Keeps an empty or cut-off fixture from passing with hardly a value checked.
  EXPECT_GT(n, 2500);
}

}  // namespace
}  // namespace zorv::json
