/*
 * Builds command trees with addServerCommand, runs them in process through cli::Execute, and
 * checks the text printed and the arguments that reach a tool call. The helper run makes a fresh
 * tree for each command line and passes a caller that records the URL, tool name and arguments, so
 * nothing goes over the network. The earlier tests compare the results with literal text and
 * values. The last two run the same command line against two trees that differ only in when flags
 * are declared or schemas decoded, and expect the same output, errors and calls from both.
 */
#include "zorv/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "json/reader.h"
#include "zorv/discovery.h"

namespace zorv::app {
namespace {

schemaProp prop(std::string type, std::string description = {}) {
  // Filled by position: no nested items and no enum, so the order of schemaProp's fields matters
  // here.
  return schemaProp{std::move(type), std::move(description), nullptr, {}};
}

mcpTool tool(std::string name, std::string description, std::map<std::string, schemaProp> props = {},
             std::vector<std::string> required = {}) {
  // Only the leading fields are given, so Listed stays empty and toolSchema returns this schema as
  // it is, without decoding anything.
  return mcpTool{std::move(name), std::move(description), inputSchema{"object", std::move(props), std::move(required)}};
}

// A tree with the given servers (the first one targeted with `tools`), run on `args`; tool calls
// are recorded instead of sent.
struct Run {
  Status status;
  std::string out, err;
  std::vector<std::string> calls;  // "url tool", one per call
  // Runs parallel to calls: args[i] is what calls[i] was given. Both stay empty when a run ends
  // before the tool call, so check that there was one before indexing.
  std::vector<ArgumentMap> args;
};

// Declares the flags of every command of the tree now, as a tree without lazy declaration would.
void declareAll(cli::Command& command) {
  // The hook is taken off the command before it is called, so the run that follows finds none and
  // does not declare the same flags twice.
  if (command.declare_flags) {
    auto declare = std::move(command.declare_flags);
    command.declare_flags = nullptr;
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this call: the
    // walk over the siblings goes on.
    ASSERT_TRUE(declare(command).ok());
  }
  for (const auto& child : command.children()) declareAll(*child);
}

// Each call copies `tools` into a new tree. A schema that toolSchema decodes during one run is
// therefore decoded in the copy, and the caller's list is still undecoded for the next run.
Run run(const std::vector<ServerInfo>& servers, const std::vector<mcpTool>& tools, const std::vector<std::string>& args,
        const std::string& baseURL = "http://localhost:8090", bool eager = false) {
  Run r;
  cli::Command root("zorv", "short", "Root.");
  for (size_t i = 0; i < servers.size(); ++i)
    addServerCommand(root, servers[i], i == 0 ? tools : std::vector<mcpTool>{}, baseURL,
                     [&r](const std::string& url, const std::string& name, const ArgumentMap& a, std::ostream& out) {
                       // The callback writes to r by reference; r is declared before root, so it
                       // outlives the tree that holds the callback.
                       r.calls.push_back(url + " " + name);
                       r.args.push_back(a);
                       out << "called\n";
                       return Status::Ok();
                     });
  // Has to come before Execute, which would otherwise reach the commands with their hooks still in
  // place.
  if (eager) declareAll(root);
  std::ostringstream out, err;
  r.status = cli::Execute(root, args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

const ServerInfo kFiles{"files", "File access tools.", ""};

TEST(ServerCommand, HelpShowsDescriptionURLAndTools) {
  const std::vector<mcpTool> tools = {
      tool("read", "Read a file.", {{"path", prop("string", "Path of the file")}}, {"path"}),
      tool("write", "Write a file.")};
  auto r = run({kFiles}, tools, {"files"});
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.out,
            "File access tools.\n\nURL: http://localhost:8090/mcp/v1/files\n\n"
            "Usage:\n  zorv files [flags]\n  zorv files [command]\n\n"
            "Available Commands:\n  read        Read a file.\n  write       Write a file.\n\n"
            "Flags:\n  -h, --help   help for files\n\n"
            "Use \"zorv files [command] --help\" for more information about a command.\n");
  // A word that names no tool is left to the server's own command, which ignores its positional
  // words and prints its help, so the output is the same as without the word.
  EXPECT_EQ(run({kFiles}, tools, {"files", "nosuch"}).out, r.out);
}

// The short description is the first line of the description, trimmed, and is empty when the text
// starts with a line break; the long one keeps the text untouched. Slashes at the end of the base
// are dropped before the path is added, while a server's own URL is shown exactly as given, final
// slash included.
TEST(ServerCommand, DescriptionsAndURL) {
  struct Case {
    ServerInfo server;
    std::string base, wantShort, wantLong;
  } cases[] = {
      {{"files", "", ""},
       "http://localhost:9000//",
       "Tools provided by the \"files\" MCP server",
       "Tools provided by the \"files\" MCP server\n\nURL: http://localhost:9000/mcp/v1/files"},
      {{"gh", "\nSecond line", "http://x/mcp/"}, "http://localhost:8090", "", "\nSecond line\n\nURL: http://x/mcp/"},
      {{"gh", "  First line \r\nmore", ""},
       "http://h",
       "First line",
       "  First line \r\nmore\n\nURL: http://h/mcp/v1/gh"},
  };
  for (const auto& c : cases) {
    cli::Command root("zorv");
    // A null caller will do here: with no tools, no command is made that could call it.
    addServerCommand(root, c.server, {}, c.base, nullptr);
    ASSERT_EQ(root.children().size(), 1u);
    const auto& s = *root.children()[0];
    EXPECT_EQ(s.use, c.server.Name);
    EXPECT_EQ(s.short_description, c.wantShort);
    EXPECT_EQ(s.long_description, c.wantLong);
    EXPECT_TRUE(s.children().empty());
  }
}

TEST(ToolCommand, HelpFromSchema) {
  auto r = run({kFiles}, {tool("read", "Read a file.", {{"path", prop("string", "Path of the file")}}, {"path"})},
               {"files", "read", "--help"});
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.out,
            "Read a file.\n\nUsage:\n  zorv files read [flags]\n\n"
            "Flags:\n  -h, --help          help for read\n      --path string   Path of the file (required)\n");
  EXPECT_TRUE(r.calls.empty());
}

// A tool is reached by its shortened name, while the call carries the name the server listed:
// "issue" runs github_create_issue. The words after it are accepted and ignored, because the
// tool's run function does not look at its positional words.
TEST(ToolCommand, CommandNamesRunTheFullName) {
  ServerInfo gh{"github", "", ""};
  auto r = run(
      {gh}, {tool("github_create_issue", "Create."), tool("github_list_issues", "List."), tool("github_get_me", "Me.")},
      {"github", "issue", "extra", "words"});
  ASSERT_TRUE(r.status.ok()) << r.err;
  EXPECT_EQ(r.calls, std::vector<std::string>{"http://localhost:8090/mcp/v1/github github_create_issue"});
  // Clashing names: both added, the first in listing order runs.
  r = run({gh}, {tool("github_a_b_c", "First."), tool("github_x_b_c", "Second.")}, {"github", "b-c"});
  EXPECT_EQ(r.calls, std::vector<std::string>{"http://localhost:8090/mcp/v1/github github_a_b_c"});
  r = run({gh}, {tool("github_a_b_c", "First."), tool("github_x_b_c", "Second.")}, {"github"});
  EXPECT_NE(r.out.find("  b-c         First.\n  b-c         Second.\n"), std::string::npos) << r.out;
}

// What counts is whether a flag was given, not what it holds: 0, false and the empty string are
// all sent, while "unused" is left out. Repeated --tags add up, so "a,b" and then "c" give three
// elements, and 0x1p-3 is 1 times 2 to the power -3, or 0.125. The type "Number" with a capital is
// not the number type, so its value stays the text "1.5".
TEST(CollectArguments, OnlyFlagsTheUserSet) {
  const auto t = tool("echo", "Echo.",
                      {{"count", prop("integer")},
                       {"force", prop("boolean")},
                       {"name", prop("string")},
                       {"tags", prop("array")},
                       {"ratio", prop("number")},
                       {"filter", prop("object")},
                       {"weight", prop("Number")},
                       {"unused", prop("string")}},
                      {"force", "name"});
  auto r = run({kFiles}, {t},
               {"files", "echo", "--count=0", "--force=false", "--name=", "--tags", "a,b", "--tags=c", "--ratio=0x1p-3",
                "--filter", "{\"a\": 1}", "--weight", "1.5"});
  ASSERT_TRUE(r.status.ok()) << r.err;
  ASSERT_EQ(r.args.size(), 1u);
  const ArgumentMap want = {{"count", std::int64_t{0}},
                            {"force", false},
                            {"name", cli::FlagKinds::Of<cli::StringKind>("")},
                            {"tags", std::vector<std::string>{"a", "b", "c"}},
                            {"ratio", 0.125},
                            {"filter", cli::FlagKinds::Of<cli::StringKind>("{\"a\": 1}")},
                            {"weight", cli::FlagKinds::Of<cli::StringKind>("1.5")}};
  EXPECT_EQ(r.args[0], want);

  // The value of --tags is two quote characters here, which stand for an empty list rather than a
  // list holding one empty string. --force without a value means true.
  r = run({kFiles}, {t}, {"files", "echo", "--tags=\"\"", "--force", "--name", "x"});
  ASSERT_TRUE(r.status.ok()) << r.err;
  EXPECT_EQ(r.args[0], (ArgumentMap{{"tags", std::vector<std::string>{}},
                                    {"force", true},
                                    {"name", cli::FlagKinds::Of<cli::StringKind>("x")}}));

  r = run({kFiles}, {tool("none", "No properties.")}, {"files", "none", "positional"});
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.args[0], ArgumentMap{});
}

// "notAProperty" is listed as required but has no property and hence no flag; collectArguments
// walks the schema's flags, so it never asks for it.
TEST(CollectArguments, MissingRequiredFlagsAreNamedAndNothingIsCalled) {
  const auto t = tool("w", "Write.", {{"path", prop("string")}, {"mode", prop("string")}, {"x", prop("string")}},
                      {"path", "mode", "notAProperty"});
  auto r = run({kFiles}, {t}, {"files", "w", "--x=1"});
  EXPECT_FALSE(r.status.ok());
  // The names come in the order schemaFlags yields them, which this test leaves open by accepting
  // both.
  EXPECT_TRUE(r.err == "Error: missing required flags: --mode, --path\n" ||
              r.err == "Error: missing required flags: --path, --mode\n")
      << r.err;
  EXPECT_TRUE(r.calls.empty());
  // Help never fails for missing arguments.
  EXPECT_TRUE(run({kFiles}, {t}, {"files", "w", "-h"}).status.ok());
}

// userName and user_name both become --user-name. In the map's byte order userName comes first
// ('N' is 78, '_' is 95), and it gets the flag. The losing property and "help" are required, yet
// the call goes through without them, since collectArguments skips properties that have no flag of
// their own.
TEST(CollectArguments, ClashingFlagNamesKeepTheToolUsable) {
  const auto t = tool("t", "T.",
                      {{"userName", prop("integer", "Numeric id")},
                       {"user_name", prop("string", "Login")},
                       {"help", prop("string", "Help topic")},
                       {"other", prop("string")}},
                      {"user_name", "help"});
  auto r = run({kFiles}, {t, tool("u", "U.")}, {"files", "t", "--user-name=7", "--other", "o"});
  ASSERT_TRUE(r.status.ok()) << r.err;
  EXPECT_EQ(r.args[0],
            (ArgumentMap{{"userName", std::int64_t{7}}, {"other", cli::FlagKinds::Of<cli::StringKind>("o")}}));
  // The warnings are written by the tool's run function before it collects arguments, one for each
  // property left without a flag, in property order.
  EXPECT_EQ(r.err,
            "warning: tool \"t\": property \"help\" cannot be set: its flag --help is the built-in help flag\n"
            "warning: tool \"t\": property \"user_name\" cannot be set: its flag --user-name sets property "
            "\"userName\"\n");
  // -h and --help still show the tool's help, without warnings.
  for (const char* h : {"-h", "--help"}) {
    r = run({kFiles}, {t}, {"files", "t", h});
    ASSERT_TRUE(r.status.ok());
    EXPECT_EQ(r.out,
              "T.\n\nUsage:\n  zorv files t [flags]\n\nFlags:\n  -h, --help            help for t\n"
              "      --other string    other value\n      --user-name int   Numeric id\n");
    EXPECT_EQ(r.err, "");
  }
}

// Tool commands declare their flags only when a run reaches them. Every text and outcome is the
// one of a tree that declared all flags up front, here for a catalogue of 5,000 tools with
// clashing flag names, a property named "help" and required properties.
TEST(ToolCommand, FlagsDeclaredOnDemandShowAndParseAsDeclaredUpFront) {
  std::vector<mcpTool> tools;
  for (int i = 0; i < 5000; ++i) {
    std::map<std::string, schemaProp> props;
    std::vector<std::string> required;
    // Types repeat every six properties and descriptions are empty at every third, so property 8
    // is a number (8 % 6 is 2) with a description (8 % 3 is 2). Every fourth is required: 0, 4, 8,
    // 12 and 16.
    for (int j = 0; j < 20; ++j) {
      static const char* types[] = {"string", "integer", "number", "boolean", "array", "object"};
      props["property" + std::to_string(j) + "Name"] = prop(types[j % 6], j % 3 ? "The property." : "");
      if (j % 4 == 0) required.push_back("property" + std::to_string(j) + "Name");
    }
    // In the map's byte order this key comes before property1Name ('-' is 45, 'N' is 78), the
    // reverse of the order in which they are added.
    props["property1-name"] = prop("string");  // clashes with property1Name
    props["help"] = prop("boolean");
    tools.push_back(
        tool("files_thing_" + std::to_string(i), "Thing " + std::to_string(i) + ".\nMore.", props, required));
  }
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"files"},
      {"files", "--help"},
      {"files", "thing_4999", "--help"},
      {"files", "--help", "thing_17"},
      {"help", "files", "thing_0"},
      {"files", "thing_4999"},
      {"files", "thing_4999", "--property0-name", "a", "--property4-name", "2", "--property8-name", "x",
       "--property12-name", "1.5", "--property16-name", "y", "--property1-name", "z", "--help=false"},
      {"files", "thing_12", "--property3-name", "yes"},
      {"files", "thing_12", "--nosuch"},
      {"files", "thing_12", "-x"},
      {"files", "nosuch", "--property0-name", "a"},
      {"files", "--property0-name", "a", "thing_3"},
      {"nosuch"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto lazy = run({kFiles}, tools, args);
    const auto eager = run({kFiles}, tools, args, "http://localhost:8090", true);
    EXPECT_EQ(lazy.out, eager.out);
    EXPECT_EQ(lazy.err, eager.err);
    EXPECT_EQ(lazy.status.ok(), eager.status.ok());
    // An error is read only when both runs failed. If just one did, the check above has already
    // reported it, and the other status has no error to read.
    if (!lazy.status.ok() && !eager.status.ok()) {
      EXPECT_EQ(lazy.status.error().text(), eager.status.error().text());
    }
    EXPECT_EQ(lazy.calls, eager.calls);
    EXPECT_EQ(lazy.args, eager.args);
  }
}

// Schemas decoded at a tool's first use (as a run lists tools) show and parse as schemas decoded
// with the listing, here for 5,000 listed tools whose schemas spell keys in every way the decoder
// settles: other letter case, repeated keys, nested items, enums and nulls.
TEST(ToolCommand, SchemasDecodedAtFirstUseActAsDecodedUpFront) {
  std::string text = R"({"tools":[)";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) text += ',';
    const std::string n = std::to_string(i);
    // Members apply in byte order of their keys, capitals first. "Properties" puts "a" into the
    // map and "properties" adds the rest beside it. "Required" is applied before "required" and
    // its list is replaced; of the two "required" the later one counts, so pathName and tags are
    // required and count is not.
    text += R"({"name":"files_thing_)" + n + R"(","description":"Thing )" + n + R"(.\nMore.","inputSchema":{)" +
            R"("type":"object","Properties":{"a":{"type":"integer"}},"properties":{"pathName":{"type":"string",)" +
            R"("description":"Where )" + n + R"(","Description":"Where"},"count":{"TYPE":"integer","type":"number"},)" +
            R"("tags":{"type":"array","items":{"type":"string","enum":["x","y"]}},"mode":{"enum":null},"help":{}},)" +
            R"("required":["pathName"],"Required":["count"],"required":["pathName","tags"]}})";
  }
  text += "]}";
  auto doc = json::Parse(text);
  ASSERT_TRUE(doc.ok()) << doc.error().text();
  mcp::ListToolsResult page;
  // The document is shared because toolsOfPage stores this pointer beside every schema it leaves
  // undecoded, which keeps the values readable after the page is gone.
  page.document = std::make_shared<const json::Document>(std::move(doc).value());
  std::vector<mcpTool> upFront;
  for (json::Value t : page.document->root().Find("tools")->elements()) {
    const std::string name(t.Find("name")->as_string());
    page.tools.push_back({name, std::string(t.Find("description")->as_string()), *t.Find("inputSchema")});
    auto schema = decodeInputSchema(name, *t.Find("inputSchema"));
    ASSERT_TRUE(schema.ok()) << schema.error().text();
    upFront.push_back({name, page.tools.back().description, std::move(schema).value()});
  }
  // Moves the page away, so the loop above, which reads descriptions back from it, has to be
  // finished by now.
  auto listed = toolsOfPage(std::move(page));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  // If the schemas had been decoded already, the comparison below would set two decoded lists
  // against each other and show nothing about decoding at first use.
  ASSERT_TRUE((*listed)[4999].Listed.has_value());  // left for later, as a run leaves it
  // The case with only --count leaves out both required flags, so the error text is compared too,
  // not just successful calls.
  const std::vector<std::vector<std::string>> cases = {
      {"files"},
      {"files", "4999", "--help"},
      {"files", "0", "--path-name", "p", "--tags", "x,y", "--count", "2.5", "--a", "3"},
      {"files", "17", "--count", "1"},
      {"files", "17", "--path-name", "p", "--tags", "q", "--help=false"},
      {"help", "files", "3"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto later = run({kFiles}, *listed, args);
    const auto now = run({kFiles}, upFront, args);
    EXPECT_EQ(later.out, now.out);
    EXPECT_EQ(later.err, now.err);
    EXPECT_EQ(later.status.ok(), now.status.ok());
    if (!later.status.ok() && !now.status.ok()) {
      EXPECT_EQ(later.status.error().text(), now.status.error().text());
    }
    EXPECT_EQ(later.calls, now.calls);
    EXPECT_EQ(later.args, now.args);
  }
  // The flags shown are the schema's, decoded as the decoder settles its keys.
  const auto help = run({kFiles}, *listed, {"files", "4999", "--help"});
  // "TYPE" sorts before "type", so "number" is applied last and the flag takes a float, not an
  // int.
  EXPECT_NE(help.out.find("--count float"), std::string::npos) << help.out;
  // "description" is applied after "Description" although it is written first, so "Where 4999"
  // replaces "Where".
  EXPECT_NE(help.out.find("--path-name string   Where 4999 (required)"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace zorv::app
