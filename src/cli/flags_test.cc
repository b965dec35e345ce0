/*
 * Pins down how declared flags read a command line: which words become values, which stay
 * positional, and the exact error text when parsing stops. Most tests fill a FlagSet through Add,
 * run Parse on a list of words and look at the result on two levels: Held gives the value as
 * stored, Get gives it after the kind's Read. The FlagParse fixture shares one declared set within
 * a test, while the parsing tests driven by a case table build a set per case so that no value
 * carries over. The FlagKinds tests and the static_asserts check the kind table itself, partly at
 * compile time.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

namespace zorv::cli {
namespace {

using Args = std::vector<std::string>;

// The value a flag holds, as parsing left it (before its kind reads it back).
template <class Row>
const typename Row::Value& Held(const Flag* flag) {
  // Picks the alternative by position, not by type, because StringKind and JSONKind both hold
  // std::string. A flag of another kind makes std::get throw std::bad_variant_access. The
  // reference points into the flag, so it must not outlive the set.
  return std::get<FlagKinds::IndexOf<Row>()>(flag->value());
}

// The flags of a typical tool command plus the built-in help flag.
void Declare(FlagSet& flags) {
  // A failed ASSERT returns from Declare only, not from a test that calls it directly.
  ASSERT_TRUE(flags.Add(FlagKind::kBool, "verbose", "talk more").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kInt64, "count", "how many").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kFloat64, "ratio", "a ratio").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kString, "path", "a path").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kStringList, "tags", "some tags").ok());
  // The only shorthand in this set; with help declared, -h and --help are ordinary bool flags and
  // not help requests.
  ASSERT_TRUE(flags.Add(FlagKind::kBool, "help", "help for read", 'h').ok());
}

class FlagParse : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so every test starts with these flags at
  // their zero values.
  void SetUp() override { Declare(flags); }
  FlagSet flags;
};

TEST_F(FlagParse, ErrorsStopParsingWithTheLibrarysTexts) {
  struct Case {
    Args args;
    const char* want;
  };
  // Some texts show how a group is read. In -hx1, h is a bool and takes no value from the group,
  // so x is looked up next and the error quotes what is left, -x1. In the case with bytes c3 a4,
  // the shorthand is the single byte c3, printed as the character U+00C3 (UTF-8 c3 83), while the
  // rest of the word is quoted byte for byte.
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
    // A set per case is needed because flags before the failing word are already set: in "-h
    // --bogus", help has changed by the time the error comes.
    FlagSet fresh;
    Declare(fresh);
    Status status = fresh.Parse(c.args);
    ASSERT_FALSE(status.ok()) << c.args[0];
    EXPECT_EQ(status.error().text(), c.want);
    // Even the cases containing -h must give a plain error here, since help is declared.
    EXPECT_FALSE(IsHelpRequest(status.error()));
  }
}

TEST_F(FlagParse, ValuesPositionalsAndLastValueWins) {
  // Flags and positionals may be mixed until "--": "one" comes before the first flag and does not
  // end flag parsing.
  ASSERT_TRUE(flags
                  .Parse({"one", "--count", "010", "--path", "--verbose", "-", "", "--count=0x10", "--ratio", "0x1p-3",
                          "--verbose", "false", "--", "--count=1", "-h"})
                  .ok());
  // The second use, 0x10, replaces the value from 010.
  EXPECT_EQ(Held<Int64Kind>(flags.Lookup("count")), 16);
  EXPECT_EQ(Held<StringKind>(flags.Lookup("path")), "--verbose");  // takes the next word, whatever it is
  // 0x1p-3 is a hexadecimal float, 1 times 2 to the power -3, which a double holds exactly, so
  // plain equality is enough.
  EXPECT_EQ(Held<Float64Kind>(flags.Lookup("ratio")), 0.125);
  EXPECT_TRUE(Held<BoolKind>(flags.Lookup("verbose")));  // "false" is a positional, not its value
  // The -h comes after "--", so it is collected as a positional.
  EXPECT_FALSE(flags.Lookup("help")->changed());
  EXPECT_FALSE(flags.Lookup("tags")->changed());
  EXPECT_EQ(flags.args(), (Args{"one", "-", "", "false", "--count=1", "-h"}));
}

TEST_F(FlagParse, BooleansTakeAttachedValuesAndShorthandsCombine) {
  ASSERT_TRUE(flags.Parse({"--verbose=false", "-h=false"}).ok());
  EXPECT_TRUE(flags.Lookup("verbose")->changed());
  EXPECT_FALSE(Held<BoolKind>(flags.Lookup("verbose")));
  EXPECT_TRUE(flags.Lookup("help")->changed());
  EXPECT_FALSE(Held<BoolKind>(flags.Lookup("help")));
  // A second Parse on the same set overwrites the false left by the first: each h stands for
  // "true", the bool kind's kNoOptValue.
  ASSERT_TRUE(flags.Parse({"-hh"}).ok());
  EXPECT_TRUE(Held<BoolKind>(flags.Lookup("help")));
}

TEST_F(FlagParse, ListsReplaceTheDefaultThenAppend) {
  ASSERT_TRUE(flags.Parse({"--tags", "a,b", "--tags=c", "--tags", "\"x,y\",z"}).ok());
  // The first use gives a and b in place of the empty zero value, the second appends c, and the
  // third appends two items, as the quotes keep the comma inside "x,y".
  EXPECT_EQ(Held<StringListKind>(flags.Lookup("tags")), (Args{"a", "b", "c", "x,y", "z"}));

  FlagSet empty;
  Declare(empty);
  ASSERT_TRUE(empty.Parse({"--tags="}).ok());
  // An empty value still counts as given, which is how a caller tells --tags= from no --tags at
  // all.
  EXPECT_TRUE(empty.Lookup("tags")->changed());
  EXPECT_EQ(*empty.Get<StringListKind>("tags"), Args{});
}

TEST_F(FlagParse, ReadingBackAListOfOneEmptyItemGivesNoItems) {
  ASSERT_TRUE(flags.Parse({"--tags=\"\""}).ok());
  // The text is a pair of quotes, a record with one empty item, and it is stored as such; only the
  // reads below turn it into no items.
  EXPECT_EQ(Held<StringListKind>(flags.Lookup("tags")), Args{""});
  EXPECT_EQ(*flags.Get<StringListKind>("tags"), Args{});
  // The Get for any kind must apply the same Read as the typed one, or the two would disagree on
  // this list.
  EXPECT_EQ(*flags.Get("tags"), FlagKinds::Of<StringListKind>({}));
  FlagSet two;
  Declare(two);
  ASSERT_TRUE(two.Parse({"--tags=,"}).ok());
  // A lone comma separates two empty items. Read drops an empty item only when it is the sole one,
  // so both stay.
  EXPECT_EQ(*two.Get<StringListKind>("tags"), (Args{"", ""}));
  EXPECT_EQ(*two.Get("tags"), FlagKinds::Of<StringListKind>({"", ""}));
}

TEST_F(FlagParse, ReadingAnyKindGivesTheValueOfItsKind) {
  ASSERT_TRUE(flags.Parse({"--count=0x10", "--ratio=.5", "--path=p", "--tags=a,b", "--verbose"}).ok());
  // Comparing variants checks the position as well as the value, so a right value under the wrong
  // kind would fail.
  EXPECT_EQ(*flags.Get("count"), FlagKinds::Of<Int64Kind>(16));
  EXPECT_EQ(*flags.Get("ratio"), FlagKinds::Of<Float64Kind>(0.5));
  EXPECT_EQ(*flags.Get("path"), FlagKinds::Of<StringKind>("p"));
  EXPECT_EQ(*flags.Get("tags"), FlagKinds::Of<StringListKind>({"a", "b"}));
  EXPECT_EQ(*flags.Get("verbose"), FlagKinds::Of<BoolKind>(true));
  EXPECT_EQ(*flags.Get("help"), FlagKinds::Of<BoolKind>(false));  // not given: the kind's zero value
  EXPECT_EQ(flags.Get("nope").error().text(), "flag accessed but not defined: nope");
}

TEST_F(FlagParse, AFailedValueLeavesTheFlagUnset) {
  EXPECT_FALSE(flags.Parse({"--count=abc"}).ok());
  EXPECT_FALSE(flags.Lookup("count")->changed());
  // Zero is the int64 kind's starting value: a text that cannot be read must not overwrite what
  // the flag held.
  EXPECT_EQ(Held<Int64Kind>(flags.Lookup("count")), 0);
}

TEST(FlagSet, HelpAskedForWithoutAHelpFlagIsAHelpRequest) {
  FlagSet flags;
  // Asking is a matter of the name alone, so even --help=false counts when no help flag is
  // declared.
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"--help=false"}}) {
    Status status = flags.Parse(args);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(IsHelpRequest(status.error())) << args[0];
  }
}

TEST(FlagSet, RefusesDuplicateNamesAndShorthands) {
  FlagSet flags;
  ASSERT_TRUE(flags.Add(FlagKind::kString, "user-name", "first").ok());
  // A different kind does not make the name free; the checks below make sure the first declaration
  // is kept whole.
  auto again = flags.Add(FlagKind::kInt64, "user-name", "second");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "flag redefined: user-name");
  EXPECT_EQ(flags.Lookup("user-name")->usage(), "first");
  EXPECT_EQ(flags.Lookup("user-name")->kind(), FlagKind::kString);

  ASSERT_TRUE(flags.Add(FlagKind::kBool, "help", "help", 'h').ok());
  EXPECT_FALSE(flags.Add(FlagKind::kBool, "hidden", "x", 'h').ok());
  // The name was free but the shorthand was not, so Add must refuse before the flag becomes
  // reachable by name.
  EXPECT_EQ(flags.Lookup("hidden"), nullptr);
}

TEST(FlagSet, TypedReadsCheckTheKind) {
  FlagSet flags;
  // A tool may have its own flag called help. Being a string, it takes the next word, so "--help
  // --x" below stores "--x" and is no help request.
  ASSERT_TRUE(flags.Add(FlagKind::kString, "help", "a string help").ok());
  ASSERT_TRUE(flags.Add(FlagKind::kFloat64, "ratio", "r").ok());
  EXPECT_EQ(flags.Get<BoolKind>("help").error().text(), "trying to get bool value of flag of type string");
  EXPECT_EQ(flags.Get<StringListKind>("ratio").error().text(),
            "trying to get stringSlice value of flag of type float64");
  EXPECT_EQ(flags.Get<Int64Kind>("nope").error().text(), "flag accessed but not defined: nope");
  ASSERT_TRUE(flags.Parse({"--ratio=-Inf", "--help", "--x"}).ok());
  EXPECT_EQ(*flags.Get<StringKind>("help"), "--x");
  EXPECT_EQ(*flags.Get<Float64Kind>("ratio"), -std::numeric_limits<double>::infinity());
}

// The typed lists read as the flag library's int64Slice, float64Slice and boolSlice: every use
// adds its items, and the first item a reader refuses fails the use with the reader's reason.
TEST(FlagKinds, TypedListsAppendAndRefuseWithTheReadersTexts) {
  struct Case {
    FlagKind kind;
    Args args;
    std::optional<FlagValue> want;  // none: the error below
    std::string error;
  };
  // Number lists split at every comma and know no quotes: "1,,2" has an empty middle item, which
  // the reader refuses, and so is the one empty item of "--x=". Bool lists go through
  // ReadCSVRecord, where an empty text gives no items, so the same "--x=" succeeds.
  const Case cases[] = {
      {FlagKind::kInt64List, {"--x=1,0x10", "--x", "-3"}, FlagKinds::Of<Int64ListKind>({1, 16, -3}), ""},
      {FlagKind::kInt64List,
       {"--x=1,,2"},
       std::nullopt,
       "invalid argument \"1,,2\" for \"--x\" flag: strconv.ParseInt: parsing \"\": invalid syntax"},
      {FlagKind::kInt64List,
       {"--x="},
       std::nullopt,
       "invalid argument \"\" for \"--x\" flag: strconv.ParseInt: parsing \"\": invalid syntax"},
      {FlagKind::kInt64List,
       {"--x", "\"1\""},
       std::nullopt,
       "invalid argument \"\\\"1\\\"\" for \"--x\" flag: strconv.ParseInt: parsing \"\\\"1\\\"\": invalid syntax"},
      {FlagKind::kFloat64List, {"--x=1.5,-0", "--x=1e3"}, FlagKinds::Of<Float64ListKind>({1.5, -0.0, 1000}), ""},
      {FlagKind::kFloat64List,
       {"--x=1.5,x"},
       std::nullopt,
       "invalid argument \"1.5,x\" for \"--x\" flag: strconv.ParseFloat: parsing \"x\": invalid syntax"},
      {FlagKind::kBoolList, {"--x=true,F", "--x", "1"}, FlagKinds::Of<BoolListKind>({true, false, true}), ""},
      {FlagKind::kBoolList, {"--x="}, FlagKinds::Of<BoolListKind>({}), ""},
      {FlagKind::kBoolList,
       {"--x=yes"},
       std::nullopt,
       "invalid argument \"yes\" for \"--x\" flag: strconv.ParseBool: parsing \"yes\": invalid syntax"},
      {FlagKind::kJSON, {"--x={\"a\": 1}", "--x", "[]"}, FlagKinds::Of<JSONKind>("[]"), ""},  // the last wins
  };
  for (const Case& c : cases) {
    FlagSet flags;
    ASSERT_TRUE(flags.Add(c.kind, "x", "x").ok());
    Status status = flags.Parse(c.args);
    if (!c.want) {
      ASSERT_FALSE(status.ok()) << c.args[0];
      EXPECT_EQ(status.error().text(), c.error);
      // In "1.5,x" the first item is good, yet nothing of it may be kept: a use is stored whole or
      // not at all.
      EXPECT_FALSE(flags.Lookup("x")->changed());
      continue;
    }
    ASSERT_TRUE(status.ok()) << c.args[0] << ": " << status.error().text();
    EXPECT_EQ(*flags.Get("x"), *c.want) << c.args[0];
  }
}

// The columns that shape parsing and completion, row by row: what a bare --x means, whether uses
// add up, what completion offers, and the names in errors and help.
TEST(FlagKinds, EachRowGivesItsColumns) {
  struct Case {
    FlagKind kind;
    std::string_view noOpt;
    bool appends;
    std::size_t words;
    std::string_view type, value;
  };
  // Only the bool row has a text for a bare --x and a fixed set of words; the four list rows are
  // the ones that append.
  const Case cases[] = {
      {FlagKind::kBool, "true", false, 2, "bool", ""},
      {FlagKind::kInt64, "", false, 0, "int64", "int"},
      {FlagKind::kFloat64, "", false, 0, "float64", "float"},
      {FlagKind::kString, "", false, 0, "string", "string"},
      {FlagKind::kStringList, "", true, 0, "stringSlice", "strings"},
      {FlagKind::kInt64List, "", true, 0, "int64Slice", "ints"},
      {FlagKind::kFloat64List, "", true, 0, "float64Slice", "floats"},
      {FlagKind::kBoolList, "", true, 0, "boolSlice", "bools"},
      {FlagKind::kJSON, "", false, 0, "json", "json"},
  };
  // Compares the number of cases with the number of rows, so a new kind needs a new case here,
  // naming a kind not yet listed.
  static_assert(std::size(cases) == FlagKinds::kSize, "a row of the kind table without its case here");
  for (const Case& c : cases) {
    // The constructor takes the shorthand before the usage, the other way round from FlagSet::Add.
    const Flag flag(c.kind, "x", '\0', "x");
    EXPECT_EQ(flag.no_opt_value(), c.noOpt) << c.type;
    EXPECT_EQ(flag.appends(), c.appends) << c.type;
    EXPECT_EQ(flag.words().size(), c.words) << c.type;
    EXPECT_EQ(flag.type_name(), c.type);
    EXPECT_EQ(flag.value_name(), c.value) << c.type;
  }
}

// A row lacking a column is no row: the table refuses it when it is compiled.
struct RowWithoutWords {
  using Value = int;
  // The members given here have the types KindRow asks for, so the refusal below can come only
  // from the missing kWords.
  static Value Zero() { return 0; }
  static Result<Value> Parse(std::string_view) { return 0; }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = false;
  static constexpr std::string_view kTypeName = "int";
  static constexpr std::string_view kValueName = "int";
};
static_assert(RowWithoutWords::kTypeName == RowWithoutWords::kValueName);  // both given, yet no row
// A missing member makes the concept false instead of stopping the build, which is why it can be
// asserted here; KindTable turns the same false into a compile error.
static_assert(!KindRow<RowWithoutWords>);
// The counterpart: a complete row is accepted, so the concept does not simply refuse everything.
static_assert(KindRow<JSONKind>);

// A check from the layer that declares the flag refuses a value as the kind's reader would.
TEST(FlagSet, ACheckRefusesAValueLikeTheKindsReader) {
  FlagSet flags;
  // The set owns the flag; the pointer is good as long as the set lives.
  Flag* json = *flags.Add(FlagKind::kJSON, "entities", "e");
  // The JSON kind accepts every text, so a refusal in this test can come only from this check.
  json->set_check([](std::string_view text) -> Status {
    if (text.starts_with("[")) return Status::Ok();
    return Error("not an array");
  });
  Status status = flags.Parse({"--entities", "{}"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "invalid argument \"{}\" for \"--entities\" flag: not an array");
  // The check has to run before the value is stored, or the refused text would remain in the flag.
  EXPECT_FALSE(json->changed());
  // The same set parses again after the failure, and the check lets this text through.
  ASSERT_TRUE(flags.Parse({"--entities=[1]"}).ok());
  EXPECT_EQ(*flags.Get<JSONKind>("entities"), "[1]");
}

}  // namespace
}  // namespace zorv::cli
