#include "zorv/schemaflags.h"

#include <gtest/gtest.h>

#include "json/writer.h"
#include "text/quote.h"

namespace zorv::app {
namespace {

inputSchema schemaOf(std::map<std::string, schemaProp> props, std::vector<std::string> required = {}) {
  return inputSchema{"object", std::move(props), std::move(required)};
}

TEST(SchemaFlags, KindAndUsageFromTypeDescriptionAndRequired) {
  auto flags = schemaFlags(schemaOf(
      {
          {"maxResults", {"integer", "Maximum number of results", nullptr, {}}},
          {"tags", {"array", "", nullptr, {}}},
          {"ratio", {"number", "Ratio", nullptr, {}}},
          {"force", {"boolean", "", nullptr, {}}},
          {"filter", {"object", "A JSON object", nullptr, {}}},
          {"weight", {"Number", "", nullptr, {}}},
          {"untyped", {"", "line one\nline two", nullptr, {}}},
      },
      {"maxResults", "tags", "notAProperty"}));
  struct Want {
    std::string property, flag;
    cli::FlagKind kind;
    std::string usage;
  } want[] = {
      {"filter", "filter", cli::FlagKind::kString, "A JSON object"},
      {"force", "force", cli::FlagKind::kBool, "force value"},
      {"maxResults", "max-results", cli::FlagKind::kInt64, "Maximum number of results (required)"},
      {"ratio", "ratio", cli::FlagKind::kFloat64, "Ratio"},
      {"tags", "tags", cli::FlagKind::kStringList, "tags value (required) (comma-separated or repeated flag)"},
      {"untyped", "untyped", cli::FlagKind::kString, "line one\nline two"},
      {"weight", "weight", cli::FlagKind::kString, "weight value"},
  };
  ASSERT_EQ(flags.size(), std::size(want));
  for (size_t i = 0; i < flags.size(); ++i) {
    EXPECT_EQ(flags[i].property, want[i].property);
    EXPECT_EQ(flags[i].flag, want[i].flag);
    EXPECT_EQ(flags[i].kind, want[i].kind) << want[i].property;
    EXPECT_EQ(flags[i].usage, want[i].usage);
    EXPECT_EQ(flags[i].fate, SchemaFlag::Fate::kDeclared);
    EXPECT_EQ(shadowedPropertyWarning("t", flags[i]), "");
  }
}

// Every flag kind, from the schema type that selects it through a value given on the command line
// to the JSON and the Mcp-Param header that carry it, under the rules of each era: a new kind adds
// its row here.
TEST(SchemaFlags, EachKindFromTypeToArgumentAndHeader) {
  constexpr auto kOld = schemaRules::kHandshake;
  constexpr auto kNew = schemaRules::kJSONSchema2020;
  struct Case {
    schemaRules rules;
    std::string type, items;  // items: the items' type, none when empty
    cli::FlagKind kind;
    std::vector<std::string> given;
    std::string json;
    std::optional<std::string> header;
  } cases[] = {
      {kOld, "boolean", "", cli::FlagKind::kBool, {"false"}, "false", "false"},
      {kOld, "integer", "", cli::FlagKind::kInt64, {"0x1F"}, "31", "31"},
      {kOld, "number", "", cli::FlagKind::kFloat64, {"2.5"}, "2.5", std::nullopt},
      {kOld, "string", "", cli::FlagKind::kString, {"a,b"}, R"("a,b")", "a,b"},
      {kOld, "array", "", cli::FlagKind::kStringList, {"a,b", "c"}, R"(["a","b","c"])", std::nullopt},
      {kOld, "", "", cli::FlagKind::kString, {"caf\xc3\xa9"}, "\"caf\xc3\xa9\"", "=?base64?Y2Fmw6k=?="},
      // The handshake revision's servers keep objects as text and array items as strings.
      {kOld, "object", "", cli::FlagKind::kString, {"{}"}, R"("{}")", "{}"},
      {kOld, "array", "integer", cli::FlagKind::kStringList, {"1,2"}, R"(["1","2"])", std::nullopt},
      {kOld, "array", "object", cli::FlagKind::kStringList, {"{}"}, R"(["{}"])", std::nullopt},
      // JSON Schema 2020-12: typed items, and JSON for objects and arrays of objects or arrays.
      {kNew, "boolean", "", cli::FlagKind::kBool, {"true"}, "true", "true"},
      {kNew,
       "object",
       "",
       cli::FlagKind::kJSON,
       {R"({"b": [1, 2.50], "a": {}})"},
       R"({"a":{},"b":[1,2.5]})",
       std::nullopt},
      {kNew, "array", "object", cli::FlagKind::kJSON, {R"([{"name":"a"}])"}, R"([{"name":"a"}])", std::nullopt},
      {kNew, "array", "array", cli::FlagKind::kJSON, {"[[1],[]]"}, "[[1],[]]", std::nullopt},
      {kNew, "array", "integer", cli::FlagKind::kInt64List, {"1,2", "-3"}, "[1,2,-3]", std::nullopt},
      {kNew, "array", "number", cli::FlagKind::kFloat64List, {"1.5,2"}, "[1.5,2]", std::nullopt},
      {kNew, "array", "boolean", cli::FlagKind::kBoolList, {"true,0"}, "[true,false]", std::nullopt},
      {kNew, "array", "string", cli::FlagKind::kStringList, {"1,2"}, R"(["1","2"])", std::nullopt},
      {kNew, "array", "", cli::FlagKind::kStringList, {"x"}, R"(["x"])", std::nullopt},
      {kNew, "Object", "", cli::FlagKind::kString, {"{}"}, R"("{}")", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " of " + c.items + (c.rules == kNew ? " (2020-12)" : ""));
    schemaProp prop{c.type, "", nullptr, {}};
    if (!c.items.empty()) prop.Items = std::make_shared<schemaProp>(schemaProp{c.items, "", nullptr, {}});
    ASSERT_EQ(kindOf(prop, c.rules), c.kind);
    inputSchema schema{"object", {{"x", prop}}, {}, c.rules};
    const SchemaFlag f = schemaFlags(schema).at(0);
    cli::FlagSet flags;
    cli::Flag* flag = *flags.Add(f.kind, "x", f.usage);
    if (f.check) flag->set_check(f.check);
    for (const auto& text : c.given) ASSERT_TRUE(flag->Set(text).ok()) << text;
    json::Writer w;
    writeValue(w, *flags.Get("x"));
    EXPECT_EQ(w.Finish().value(), c.json);
    EXPECT_EQ(headerValue(flag->value()), c.header);
  }
}

// A JSON flag's value must be JSON of the property's type; anything else fails its use as the
// flag library's readers do.
TEST(SchemaFlags, JSONFlagsRefuseWhatIsNotJSONOfTheirType) {
  struct Case {
    std::string type, items, given, error;
  } cases[] = {
      {"object", "", "{\"a\":", "unexpected end of JSON input"},
      {"object", "", "{'a': 1}", "invalid character '\\'' looking for beginning of object key string"},
      {"object", "", "[]", "want a JSON object, not an array"},
      {"object", "", "\"x\"", "want a JSON object, not a string"},
      {"array", "object", "{}", "want a JSON array, not an object"},
      {"array", "object", "", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    schemaProp prop{c.type, "", nullptr, {}};
    if (!c.items.empty()) prop.Items = std::make_shared<schemaProp>(schemaProp{c.items, "", nullptr, {}});
    const SchemaFlag f = schemaFlags(inputSchema{"object", {{"x", prop}}, {}, schemaRules::kJSONSchema2020}).at(0);
    ASSERT_EQ(f.kind, cli::FlagKind::kJSON);
    cli::FlagSet flags;
    (*flags.Add(f.kind, "x", f.usage))->set_check(f.check);
    Status status = flags.Parse({"--x", c.given});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "invalid argument " + text::Quote(c.given) + " for \"--x\" flag: " + c.error);
    EXPECT_FALSE(flags.Lookup("x")->changed());
  }
}

TEST(SchemaFlags, ClashingFlagNamesGoToFirstPropertyInByteOrder) {
  auto flags = schemaFlags(schemaOf({
      {"user_name", {"string", "", nullptr, {}}},
      {"userName", {"integer", "", nullptr, {}}},
      {"user-name", {"boolean", "", nullptr, {}}},
      {"help", {"boolean", "", nullptr, {}}},
      {"Help", {"string", "", nullptr, {}}},
      {"HELP", {"string", "", nullptr, {}}},
  }));
  // Byte order: HELP, Help, help, user-name, userName, user_name.
  ASSERT_EQ(flags.size(), 6u);
  EXPECT_EQ(flags[0].flag, "h-e-l-p");
  EXPECT_EQ(flags[0].fate, SchemaFlag::Fate::kDeclared);
  EXPECT_EQ(flags[1].fate, SchemaFlag::Fate::kTakenByHelp);
  EXPECT_EQ(flags[2].fate, SchemaFlag::Fate::kTakenByHelp);
  EXPECT_EQ(flags[3].fate, SchemaFlag::Fate::kDeclared);
  EXPECT_EQ(flags[4].fate, SchemaFlag::Fate::kTakenByProperty);
  EXPECT_EQ(flags[4].takenBy, "user-name");
  EXPECT_EQ(flags[5].takenBy, "user-name");
  EXPECT_EQ(shadowedPropertyWarning("gh_create", flags[4]),
            "warning: tool \"gh_create\": property \"userName\" cannot be set: its flag --user-name sets property "
            "\"user-name\"\n");
  EXPECT_EQ(
      shadowedPropertyWarning("gh_create", flags[2]),
      "warning: tool \"gh_create\": property \"help\" cannot be set: its flag --help is the built-in help flag\n");
}

}  // namespace
}  // namespace zorv::app
