#include "zorv/schemaflags.h"

#include <gtest/gtest.h>

#include "json/writer.h"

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
// to the JSON and the Mcp-Param header that carry it: a new kind adds its row here.
TEST(SchemaFlags, EachKindFromTypeToArgumentAndHeader) {
  struct Case {
    std::string type;
    cli::FlagKind kind;
    std::vector<std::string> given;
    std::string json;
    std::optional<std::string> header;
  } cases[] = {
      {"boolean", cli::FlagKind::kBool, {"false"}, "false", "false"},
      {"integer", cli::FlagKind::kInt64, {"0x1F"}, "31", "31"},
      {"number", cli::FlagKind::kFloat64, {"2.5"}, "2.5", std::nullopt},
      {"string", cli::FlagKind::kString, {"a,b"}, R"("a,b")", "a,b"},
      {"array", cli::FlagKind::kStringList, {"a,b", "c"}, R"(["a","b","c"])", std::nullopt},
      {"", cli::FlagKind::kString, {"caf\xc3\xa9"}, "\"caf\xc3\xa9\"", "=?base64?Y2Fmw6k=?="},
      {"object", cli::FlagKind::kString, {"{}"}, R"("{}")", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(kindOfType(c.type), c.kind);
    cli::Flag flag(c.kind, "x", '\0', "");
    for (const auto& text : c.given) ASSERT_TRUE(flag.Set(text).ok()) << text;
    json::Writer w;
    writeValue(w, flag.value());
    EXPECT_EQ(w.Finish().value(), c.json);
    EXPECT_EQ(headerValue(flag.value()), c.header);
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
