/*
 * Exercises the flag value readers through their public functions, checking accepted texts by
 * value and refused ones by their full error text. Most tests walk a local table of input and
 * expected result in a single loop, so a new case is usually one more row. The result is asserted
 * ok, or not ok, before its value or error is read. The tests share no state and can run in any
 * order.
 */
#include "cli/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorv::cli {
namespace {

TEST(ParseBool, AcceptsExactlyTheTwelveSpellings) {
  for (const char* s : {"1", "t", "T", "true", "True", "TRUE"}) {
    auto v = ParseBool(s);
    // A failed ASSERT leaves the whole test, so a result holding an error is never dereferenced; a
    // failed EXPECT lets the remaining spellings run.
    ASSERT_TRUE(v.ok()) << s;
    EXPECT_TRUE(*v) << s;
  }
  for (const char* s : {"0", "f", "F", "false", "False", "FALSE"}) {
    auto v = ParseBool(s);
    ASSERT_TRUE(v.ok()) << s;
    EXPECT_FALSE(*v) << s;
  }
  // "tRUE" shows that letter case is not folded, and "1 " that blanks are not trimmed.
  for (const char* s : {"", "x", "yes", "tRUE", "1 ", "on"}) EXPECT_FALSE(ParseBool(s).ok()) << s;
  EXPECT_EQ(ParseBool("x").error().text(), "strconv.ParseBool: parsing \"x\": invalid syntax");
}

TEST(ParseInt64, ReadsGoBaseZeroSyntax) {
  struct Case {
    const char* in;
    int64_t want;
  };
  // In "010" the leading 0 selects base 8 and "10" gives 1*8+0 = 8. The underscore in "0_10" is
  // allowed because that 0 counts as a digit before it. The smallest value has magnitude 2^63,
  // which is accepted only with a minus sign.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-7", -7},
      {"010", 8},
      {"0x10", 16},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"-0b101", -5},
      {"1_000", 1000},
      {"0x_1f", 31},
      {"0_10", 8},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"0x7fffffffffffffff", std::numeric_limits<int64_t>::max()},
  };
  for (const Case& c : cases) {
    auto v = ParseInt64(c.in);
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().text();
    EXPECT_EQ(*v, c.want) << c.in;
  }
}

TEST(ParseInt64, ReportsSyntaxAndRangeInGoWords) {
  struct Case {
    const char* in;
    const char* want;
  };
  // "08" fails because digit 8 is not below base 8. "0x" is too short to count as a prefix, so it
  // is read as octal and x is refused. 9223372036854775808 fits the unsigned parser and is caught
  // by the signed limit afterwards. The expected texts quote the whole input, sign included.
  const Case cases[] = {
      {"abc", "strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {"", "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"+", "strconv.ParseInt: parsing \"+\": invalid syntax"},
      {"08", "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"1.5", "strconv.ParseInt: parsing \"1.5\": invalid syntax"},
      {" 1", "strconv.ParseInt: parsing \" 1\": invalid syntax"},
      {"_1", "strconv.ParseInt: parsing \"_1\": invalid syntax"},
      {"1_", "strconv.ParseInt: parsing \"1_\": invalid syntax"},
      {"1__0", "strconv.ParseInt: parsing \"1__0\": invalid syntax"},
      {"--1", "strconv.ParseInt: parsing \"--1\": invalid syntax"},
      {"9223372036854775808", "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", "strconv.ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {"0x10000000000000000", "strconv.ParseInt: parsing \"0x10000000000000000\": value out of range"},
      // Overflow is noticed before the bad character that follows it.
      {"99999999999999999999x", "strconv.ParseInt: parsing \"99999999999999999999x\": value out of range"},
      {"\xff", "strconv.ParseInt: parsing \"\\xff\": invalid syntax"},
  };
  for (const Case& c : cases) {
    auto v = ParseInt64(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_EQ(v.error().text(), c.want);
  }
}

TEST(ParseFloat64, ReadsDecimalHexAndSpecialValues) {
  struct Case {
    const char* in;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 0X1.8P1 is 1.5 * 2 = 3. 1e-400 underflows to 0 without an error, and 4e-324 rounds to the
  // smallest subnormal, the same double as 5e-324.
  const Case cases[] = {
      {"1.5", 1.5},
      {"-2e10", -2e10},
      {"+3", 3},
      {".5", 0.5},
      {"5.", 5},
      {"1E+2", 100},
      {"0x1p-3", 0.125},
      {"0X1.8P1", 3},
      {"0x_1p0", 1},
      {"1_000.5", 1000.5},
      {"1e1_0", 1e10},
      {"inf", inf},
      {"+Inf", inf},
      {"-Infinity", -inf},
      {"INFINITY", inf},
      {"1e-400", 0},
      {"4e-324", 5e-324},
      {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"0.30000000000000004", 0.30000000000000004},
  };
  for (const Case& c : cases) {
    auto v = ParseFloat64(c.in);
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().text();
    // Exact comparison is intended: a tolerance would hide a conversion that is off by one bit.
    EXPECT_EQ(*v, c.want) << c.in;
  }
  // NaN compares unequal to itself, so it cannot sit in the table above.
  for (const char* s : {"NaN", "nan", "nAN"}) {
    auto v = ParseFloat64(s);
    ASSERT_TRUE(v.ok()) << s;
    EXPECT_TRUE(std::isnan(*v)) << s;
  }
}

TEST(ParseFloat64, ReportsSyntaxAndRangeInGoWords) {
  struct Case {
    const char* in;
    const char* want;
  };
  // "1.2.3" is refused because the scan stops at the second dot, spanning 3 of 5 bytes.
  const Case cases[] = {
      {"1e999", "strconv.ParseFloat: parsing \"1e999\": value out of range"},
      {"-1e999", "strconv.ParseFloat: parsing \"-1e999\": value out of range"},
      {"0x1p2000", "strconv.ParseFloat: parsing \"0x1p2000\": value out of range"},
      {"abc", "strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {"", "strconv.ParseFloat: parsing \"\": invalid syntax"},
      {".", "strconv.ParseFloat: parsing \".\": invalid syntax"},
      {"1e", "strconv.ParseFloat: parsing \"1e\": invalid syntax"},
      {"0x1", "strconv.ParseFloat: parsing \"0x1\": invalid syntax"},
      {"0x1p", "strconv.ParseFloat: parsing \"0x1p\": invalid syntax"},
      {"+nan", "strconv.ParseFloat: parsing \"+nan\": invalid syntax"},
      {"infin", "strconv.ParseFloat: parsing \"infin\": invalid syntax"},
      {"1_e5", "strconv.ParseFloat: parsing \"1_e5\": invalid syntax"},
      {"1__2", "strconv.ParseFloat: parsing \"1__2\": invalid syntax"},
      {"1.2.3", "strconv.ParseFloat: parsing \"1.2.3\": invalid syntax"},
      {" 1", "strconv.ParseFloat: parsing \" 1\": invalid syntax"},
      {"1,5", "strconv.ParseFloat: parsing \"1,5\": invalid syntax"},
  };
  for (const Case& c : cases) {
    auto v = ParseFloat64(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_EQ(v.error().text(), c.want);
  }
}

TEST(ReadCSVRecord, ReadsTheFirstRecord) {
  using Items = std::vector<std::string>;
  struct Case {
    const char* in;
    Items want;
  };
  // The empty text yields no items, while a quoted empty field yields one and a lone comma two.
  // CRLF becomes LF even inside quotes, but a CR in mid-line stays.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {" a , b ", {" a ", " b "}},
      {"\"\"", {""}},
      {",", {"", ""}},
      {"a,", {"a", ""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a,b\nc,d", {"a", "b"}},
      {"\n\r\n\na,b", {"a", "b"}},
      {"a,b\r\n", {"a", "b"}},
      {"\"x\ny\",z", {"x\ny", "z"}},
      {"\"x\r\ny\"", {"x\ny"}},
      {"a\rb", {"a\rb"}},
      {"ä,ö", {"ä", "ö"}},
  };
  for (const Case& c : cases) {
    auto v = ReadCSVRecord(c.in);
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.error().text();
    EXPECT_EQ(*v, c.want) << c.in;
  }
}

TEST(ReadCSVRecord, ReportsFaultsWithLineAndColumn) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Columns count bytes from 1. In the third row the stray quote is byte 3, and that column is
  // reported rather than the b after it. An unclosed quote is reported just past the last byte
  // read: column 5 for four bytes. The "record on line" prefix appears only when the fault is on a
  // later line than the record's start.
  const Case cases[] = {
      {"a\"b", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"x,y\"", "parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"\"a\"b", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\"abc", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"a,\"b\nc\"d", "record on line 1; parse error on line 2, column 2: extraneous or missing \" in quoted-field"},
      {"\n\nq\"", "parse error on line 3, column 2: bare \" in non-quoted-field"},
      {"\n", "EOF"},
      {"\r", "EOF"},
  };
  for (const Case& c : cases) {
    auto v = ReadCSVRecord(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_EQ(v.error().text(), c.want);
  }
}

}  // namespace
}  // namespace zorv::cli
