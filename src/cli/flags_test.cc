#include "cli/flags.h"

#include <gtest/gtest.h>

namespace zorv::cli {
namespace {

using Args = std::vector<std::string>;

// The flags of a typical tool command plus the built-in help flag.
void Declare(FlagSet& flags) {
  ASSERT_TRUE(flags.Add(FlagKind::kBool, "verbose", "talk more").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kInt64, "count", "how many").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kFloat64, "ratio", "a ratio").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kString, "path", "a path").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kStringList, "tags", "some tags").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kBool, "help", "help for read", 'h').ok());
}

class FlagParse : public ::testing::Test {
 protected:
  void SetUp() override { Declare(flags); }
  FlagSet flags;
};

TEST_F(FlagParse, ErrorsStopParsingWithTheLibrarysTexts) {
  struct Case {
    Args args;
    const char* want;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"--bogus=1"}, "unknown flag: --bogus"},
      {{"-h", "--bogus"}, "unknown flag: --bogus"},
      {{"--path"}, "flag needs an argument: --path"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-hx1"}, "unknown shorthand flag: 'x' in -x1"},
      {{"-5"}, "unknown shorthand flag: '5' in -5"},
      {{"-h="}, "unknown shorthand flag: '=' in -="},
      {{"-\xc3\xa4"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa4"},
      {{"--count=abc"},
       "invalid argument \"abc\" for \"--count\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {{"--count", "99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"--count\" flag: strconv.ParseInt: parsing "
       "\"99999999999999999999\": value out of range"},
      {{"--ratio=1e999"},
       "invalid argument \"1e999\" for \"--ratio\" flag: strconv.ParseFloat: parsing \"1e999\": value out of range"},
      {{"--verbose=yes"},
       "invalid argument \"yes\" for \"--verbose\" flag: strconv.ParseBool: parsing \"yes\": invalid syntax"},
      {{"--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
      {{"--tags=a\"b"},
       "invalid argument \"a\\\"b\" for \"--tags\" flag: parse error on line 1, column 2: bare \" in non-quoted-field"},
      // The first error wins; what follows is never looked at.
      {{"--count=x", "--bogus"},
       "invalid argument \"x\" for \"--count\" flag: strconv.ParseInt: parsing \"x\": invalid syntax"},
  };
  for (const Case& c : cases) {
    FlagSet fresh;
    Declare(fresh);
    Status status = fresh.Parse(c.args);
    ASSERT_FALSE(status.ok()) << c.args[0];
    EXPECT_EQ(status.error().text(), c.want);
    EXPECT_FALSE(IsHelpRequest(status.error()));
  }
}

TEST_F(FlagParse, ValuesPositionalsAndLastValueWins) {
  ASSERT_TRUE(flags
                  .Parse({"one", "--count", "010", "--path", "--verbose", "-", "", "--count=0x10", "--ratio", "0x1p-3",
                          "--verbose", "false", "--", "--count=1", "-h"})
                  .ok());
  EXPECT_EQ(flags.Lookup("count")->int64_value(), 16);
  EXPECT_EQ(flags.Lookup("path")->string_value(), "--verbose");  // takes the next word, whatever it is
  EXPECT_EQ(flags.Lookup("ratio")->float64_value(), 0.125);
  EXPECT_TRUE(flags.Lookup("verbose")->bool_value());  // "false" is a positional, not its value
  EXPECT_FALSE(flags.Lookup("help")->changed());
  EXPECT_FALSE(flags.Lookup("tags")->changed());
  EXPECT_EQ(flags.args(), (Args{"one", "-", "", "false", "--count=1", "-h"}));
}

TEST_F(FlagParse, BooleansTakeAttachedValuesAndShorthandsCombine) {
  ASSERT_TRUE(flags.Parse({"--verbose=false", "-h=false"}).ok());
  EXPECT_TRUE(flags.Lookup("verbose")->changed());
  EXPECT_FALSE(flags.Lookup("verbose")->bool_value());
  EXPECT_TRUE(flags.Lookup("help")->changed());
  EXPECT_FALSE(flags.Lookup("help")->bool_value());
  ASSERT_TRUE(flags.Parse({"-hh"}).ok());
  EXPECT_TRUE(flags.Lookup("help")->bool_value());
}

TEST_F(FlagParse, ListsReplaceTheDefaultThenAppend) {
  ASSERT_TRUE(flags.Parse({"--tags", "a,b", "--tags=c", "--tags", "\"x,y\",z"}).ok());
  EXPECT_EQ(flags.Lookup("tags")->string_list_value(), (Args{"a", "b", "c", "x,y", "z"}));

  FlagSet empty;
  Declare(empty);
  ASSERT_TRUE(empty.Parse({"--tags="}).ok());
  EXPECT_TRUE(empty.Lookup("tags")->changed());
  EXPECT_EQ(*empty.GetStringList("tags"), Args{});
}

TEST_F(FlagParse, ReadingBackAListOfOneEmptyItemGivesNoItems) {
  ASSERT_TRUE(flags.Parse({"--tags=\"\""}).ok());
  EXPECT_EQ(flags.Lookup("tags")->string_list_value(), Args{""});
  EXPECT_EQ(*flags.GetStringList("tags"), Args{});
  EXPECT_EQ(*flags.Get("tags"), FlagValue(Args{}));
  FlagSet two;
  Declare(two);
  ASSERT_TRUE(two.Parse({"--tags=,"}).ok());
  EXPECT_EQ(*two.GetStringList("tags"), (Args{"", ""}));
  EXPECT_EQ(*two.Get("tags"), FlagValue(Args{"", ""}));
}

TEST_F(FlagParse, ReadingAnyKindGivesTheValueOfItsKind) {
  ASSERT_TRUE(flags.Parse({"--count=0x10", "--ratio=.5", "--path=p", "--tags=a,b", "--verbose"}).ok());
  EXPECT_EQ(*flags.Get("count"), FlagValue(int64_t{16}));
  EXPECT_EQ(*flags.Get("ratio"), FlagValue(0.5));
  EXPECT_EQ(*flags.Get("path"), FlagValue(std::string("p")));
  EXPECT_EQ(*flags.Get("tags"), FlagValue(Args{"a", "b"}));
  EXPECT_EQ(*flags.Get("verbose"), FlagValue(true));
  EXPECT_EQ(*flags.Get("help"), FlagValue(false));  // not given: the kind's zero value
  EXPECT_EQ(flags.Get("nope").error().text(), "flag accessed but not defined: nope");
}

TEST_F(FlagParse, AFailedValueLeavesTheFlagUnset) {
  EXPECT_FALSE(flags.Parse({"--count=abc"}).ok());
  EXPECT_FALSE(flags.Lookup("count")->changed());
  EXPECT_EQ(flags.Lookup("count")->int64_value(), 0);
}

TEST(FlagSet, HelpAskedForWithoutAHelpFlagIsAHelpRequest) {
  FlagSet flags;
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"--help=false"}}) {
    Status status = flags.Parse(args);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(IsHelpRequest(status.error())) << args[0];
  }
}

TEST(FlagSet, RefusesDuplicateNamesAndShorthands) {
  FlagSet flags;
  ASSERT_TRUE(flags.Add(FlagKind::kString, "user-name", "first").ok());
  auto again = flags.Add(FlagKind::kInt64, "user-name", "second");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "flag redefined: user-name");
  EXPECT_EQ(flags.Lookup("user-name")->usage(), "first");
  EXPECT_EQ(flags.Lookup("user-name")->kind(), FlagKind::kString);

  ASSERT_TRUE(flags.Add(FlagKind::kBool, "help", "help", 'h').ok());
  EXPECT_FALSE(flags.Add(FlagKind::kBool, "hidden", "x", 'h').ok());
  EXPECT_EQ(flags.Lookup("hidden"), nullptr);
}

TEST(FlagSet, TypedReadsCheckTheKind) {
  FlagSet flags;
  ASSERT_TRUE(flags.Add(FlagKind::kString, "help", "a string help").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kFloat64, "ratio", "r").ok());
  EXPECT_EQ(flags.GetBool("help").error().text(), "trying to get bool value of flag of type string");
  EXPECT_EQ(flags.GetStringList("ratio").error().text(), "trying to get stringSlice value of flag of type float64");
  EXPECT_EQ(flags.GetInt64("nope").error().text(), "flag accessed but not defined: nope");
  ASSERT_TRUE(flags.Parse({"--ratio=-Inf", "--help", "--x"}).ok());
  EXPECT_EQ(*flags.GetString("help"), "--x");
  EXPECT_EQ(*flags.GetFloat64("ratio"), -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace zorv::cli
