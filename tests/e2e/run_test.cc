// The whole program in the test's process: Run with its streams and HTTP clients, against an
// in-process gateway that records what reached it.
#include "zorv/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/fakegateway/fake_gateway.h"
#include "support/fakegateway/run_in_process.h"

namespace zorv::app {
namespace {

using testing::FakeGateway;
using testing::FakeServer;
using testing::FakeTool;

// files and github as in the documented help examples, plus a disabled server that must not show.
std::vector<FakeServer> examples() {
  const char* readSchema =
      R"({"type": "object", "properties": {"path": {"type": "string", "description": "Path of the file"}}, "required": ["path"]})";
  return {
      {.name = "files",
       .description = "File access tools.",
       .tools = {{.name = "read", .description = "Read a file.", .inputSchema = readSchema},
                 {.name = "write",
                  .description = "Write a file.",
                  .inputSchema = R"({"type": "object", "properties": {}})"}}},
      {.name = "github",
       .tools = {{.name = "github_create_issue", .description = "Create an issue."},
                 {.name = "github_list_issues", .description = "List issues."},
                 {.name = "github_get_me", .description = "Who am I."},
                 {.name = "github_Get_PR", .description = "One pull request."},
                 {.name = "search_code", .description = "Search code."},
                 {.name = "GitHub_list", .description = "Case counts."},
                 {.name = "github_", .description = "Only the prefix."},
                 {.name = "github_close_", .description = "Trailing underscore."},
                 {.name = "github_close", .description = "Close an issue."},
                 {.name = "github_a_b_c", .description = "First b-c."},
                 {.name = "github_x_b_c", .description = "Second b-c."}},
       .stateless = true,
       .eventStream = true},
      {.name = "hidden", .description = "Disabled.", .enabled = false},
  };
}

// Tools whose schemas exercise flag derivation and argument collection, and a server registered
// at an address where nothing answers.
std::vector<FakeServer> toolShapes() {
  return {
      {.name = "fs"},
      {.name = "kit",
       .description = "Schema shapes.",
       .tools =
           {{.name = "echo", .description = "Echo the arguments.", .inputSchema = R"({"type": "object", "properties": {
        "count": {"type": "integer"}, "force": {"type": "boolean"}, "name": {"type": "string"},
        "tags": {"type": "array", "items": {"type": "number"}}, "filter": {"type": "object"},
        "weight": {"type": "Number"}, "ratio": {"type": "number"}, "optional": {"type": "string"},
        "maxResults": {"type": "integer", "description": "Maximum number of results"}},
        "required": ["force", "name", "notAProperty"]})"},
            {.name = "names", .description = "Property names.", .inputSchema = R"({"type": "object", "properties": {
        "path": {}, "userName": {}, "user_name": {}, "UserName": {}, "URL": {}, "maxResults2": {},
        "HTTPProxy": {}, "a_B": {}, "_id": {}, "\u00c4rger": {}, "help": {"type": "boolean"}}})"},
            {.name = "pair", .description = "Two required.", .inputSchema = R"({"type": "object", "properties": {
        "path": {"type": "string"}, "mode": {"type": "string"}}, "required": ["path", "mode"]})"}}},
      {.name = "away", .description = "Nobody home.", .url = "http://127.0.0.1:9/mcp/"},
  };
}

using Outcome = testing::RunOutcome;

class Program : public ::testing::Test {
 protected:
  void Start(std::vector<FakeServer> servers) { gw_ = std::make_unique<FakeGateway>(std::move(servers)); }

  // Runs zorv with the gateway's address as if TALU_ENDPOINT named it, unless `baseURL` is given.
  Outcome Run(const std::vector<std::string>& args, const std::string& baseURL = "") {
    return testing::RunInProcess(client_, baseURL.empty() ? gw_->base_url() : baseURL, args);
  }

  http::Client client_{http::StandardTransport()};
  std::unique_ptr<FakeGateway> gw_;
};

// The root help for the servers of examples(): the program's golden text (src/zorv/texts_test.cc
// checks it and says how to regenerate it).
const std::string kRootHelp = [] {
  std::ifstream in(std::string(ZORV_SOURCE_DIR) + "/src/zorv/testdata/root_help.golden", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}();

TEST_F(Program, RootHelpListsEnabledServersWithoutContactingThem) {
  Start(examples());
  for (auto args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"-h"}, {"help"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kRootHelp) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(gw_->RequestsTo("/mcp/").empty());
  EXPECT_EQ(gw_->RequestsTo("ListMCPServers").size(), 4u);
  // files is targeted here (its tools are listed), yet the tree shows the root's help.
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h", "files"}, {"--", "files"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kRootHelp);
  }
}

TEST_F(Program, ServerAndToolHelp) {
  Start(examples());
  const std::string serverHelp = "File access tools.\n\nURL: " + gw_->base_url() +
                                 "/mcp/v1/files\n\n"
                                 "Usage:\n  zorv files [flags]\n  zorv files [command]\n\n"
                                 "Available Commands:\n  read        Read a file.\n  write       Write a file.\n\n"
                                 "Flags:\n  -h, --help   help for files\n\n"
                                 "Use \"zorv files [command] --help\" for more information about a command.\n";
  for (const auto& args : std::vector<std::vector<std::string>>{{"files"}, {"files", "nosuch"}, {"help", "files"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, serverHelp);
    EXPECT_EQ(r.err, "");
  }
  auto r = Run({"files", "read", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Read a file.\n\nUsage:\n  zorv files read [flags]\n\n"
            "Flags:\n  -h, --help          help for read\n      --path string   Path of the file (required)\n");
  // Only the named server is asked for its tools, and nothing is called; each listing is one
  // whole session.
  EXPECT_TRUE(gw_->RequestsTo("/mcp/v1/github").empty());
  EXPECT_TRUE(gw_->CallBodies().empty());
  auto methods = gw_->McpMethods("files");
  ASSERT_EQ(methods.size(), 4u * 4);
  EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 4),
            (std::vector<std::string>{"initialize", "notifications/initialized", "tools/list", "DELETE"}));
}

TEST_F(Program, CommandLineErrors) {
  Start(examples());
  auto r = Run({"fils"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "Error: unknown command \"fils\" for \"zorv\"\n\nDid you mean this?\n\tfiles\n\nRun 'zorv --help' for usage.\n");

  r = Run({"help", "nosuch"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("Unknown help topic [`nosuch`]\nUsage:\n  zorv [command]\n", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("Flags:"), std::string::npos);

  r = Run({"files", "read", "-h", "--bogus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: unknown flag: --bogus\n");

  r = Run({"completion"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error: unknown command \"completion\" for \"zorv\"", 0), 0u) << r.err;
}

TEST_F(Program, ToolCommandNamesAndTheFullNameInTheCall) {
  Start(examples());
  auto r = Run({"github"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Available Commands:\n"
                       "  b-c           First b-c.\n"
                       "  b-c           Second b-c.\n"
                       "  close         Close an issue.\n"
                       "  github_       Only the prefix.\n"
                       "  github_close_ Trailing underscore.\n"
                       "  github_list   Case counts.\n"
                       "  issue         Create an issue.\n"
                       "  issues        List issues.\n"
                       "  me            Who am I.\n"
                       "  pr            One pull request.\n"
                       "  search_code   Search code.\n"),
            std::string::npos)
      << r.out;

  struct Case {
    std::string command, tool;
  } cases[] = {{"issue", "github_create_issue"},
               {"me", "github_get_me"},
               {"b-c", "github_a_b_c"},
               {"close", "github_close"},
               {"github_close_", "github_close_"},
               {"github_", "github_"},
               {"search_code", "search_code"}};
  for (const auto& c : cases) {
    r = Run({"github", c.command, "ignored", "words"});
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, "{}\n");
    auto calls = gw_->CallBodies();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().find("\"name\":\"" + c.tool + "\""), std::string::npos) << calls.back();
  }
}

TEST_F(Program, FlagNamesFromPropertyNames) {
  Start(toolShapes());
  auto r = Run({"kit", "names", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* line : {"\n      ---id string ", "\n      --a--b string ", "\n      --h-t-t-p-proxy string ",
                           "\n  -h, --help ", "\n      --max-results2 string ", "\n      --path string ",
                           "\n      --u-r-l string ", "\n      --user-name string ", "\n      --\u00e4rger string "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  EXPECT_NE(r.out.find("help for names\n"), std::string::npos);
  EXPECT_EQ(r.out.find("--user-name string      userName"), std::string::npos);  // the flag is UserName's
  EXPECT_NE(r.out.find("UserName value"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6 + 9);

  r = Run({"kit", "names", "--user-name=u", "--a--b", "x", "--\u00e4rger=\u00c4", "--u-r-l", "http://x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\n  \"URL\": \"http://x\",\n  \"UserName\": \"u\",\n  \"a_B\": \"x\",\n  \"\u00c4rger\": \"\u00c4\"\n}\n");
  EXPECT_EQ(r.err,
            "warning: tool \"names\": property \"help\" cannot be set: its flag --help is the built-in help flag\n"
            "warning: tool \"names\": property \"userName\" cannot be set: its flag --user-name sets property "
            "\"UserName\"\n"
            "warning: tool \"names\": property \"user_name\" cannot be set: its flag --user-name sets property "
            "\"UserName\"\n");

  // A flag that begins with "-" cannot be given.
  r = Run({"kit", "names", "---id=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: bad flag syntax: ---id=1\n");
}

TEST_F(Program, ArgumentsSentAsTheSchemaTypesThem) {
  Start(toolShapes());
  auto r = Run({"kit", "echo", "--force=false", "--name=", "--count=0", "--tags", "1,2", "--tags", "\"a,b\"",
                "--filter", "{\"depth\": 2}", "--weight", "1.50", "--max-results", "0x10", "positional"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"count\": 0,\n"
            "  \"filter\": \"{\\\"depth\\\": 2}\",\n"
            "  \"force\": false,\n"
            "  \"maxResults\": 16,\n"
            "  \"name\": \"\",\n"
            "  \"tags\": [\n    \"1\",\n    \"2\",\n    \"a,b\"\n  ],\n"
            "  \"weight\": \"1.50\"\n"
            "}\n");

  r = Run({"kit", "echo", "--force", "--name", "n", "--tags="});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"force\": true,\n  \"name\": \"n\",\n  \"tags\": []\n}\n");

  const size_t callsBefore = gw_->CallBodies().size();
  r = Run({"kit", "pair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err == "Error: missing required flags: --mode, --path\n" ||
              r.err == "Error: missing required flags: --path, --mode\n")
      << r.err;
  r = Run({"kit", "echo", "--force", "--name=x", "--ratio=NaN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: calling tool: calling \"tools/call\": marshaling call parameters: json: unsupported value: NaN\n");
  EXPECT_EQ(gw_->CallBodies().size(), callsBefore);

  r = Run({"kit", "echo", "--count=abc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error: invalid argument \"abc\" for \"--count\" flag: ", 0), 0u) << r.err;
}

TEST_F(Program, UnreachableServerIsAWarningAndItsOwnURLIsKept) {
  Start(toolShapes());
  auto r = Run({"away", "anything"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Nobody home.\n\nURL: http://127.0.0.1:9/mcp/\n\nUsage:\n  zorv away [flags]\n\nFlags:\n  -h, --help   "
            "help for away\n");
  EXPECT_EQ(r.err.rfind("warning: could not list tools for \"away\": ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST_F(Program, BaseURLWithTrailingSlashes) {
  Start(examples());
  const std::string base = gw_->base_url() + "//";
  auto r = Run({"files", "read", "--path", "a"}, base);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"path\": \"a\"\n}\n");
  for (const auto& q : gw_->RequestsTo("/mcp/")) EXPECT_EQ(q.target, "/mcp/v1/files");
  r = Run({"files"}, base);
  EXPECT_NE(r.out.find("\n\nURL: " + gw_->base_url() + "/mcp/v1/files\n\n"), std::string::npos) << r.out;
}

// The token goes, exactly as given, with the control-plane call and with nothing else; an empty
// one is no token at all.
TEST_F(Program, TokenOnlyOnTheControlPlane) {
  gw_ = std::make_unique<FakeGateway>(std::vector<FakeServer>{{.name = "kit", .tools = {{.name = "echo"}}}},
                                      "s3cret tok");
  RunConfig config;
  config.baseURL = gw_->base_url();
  config.endpointSet = true;
  config.token = "s3cret tok";
  config.controlPlane = &client_;
  config.mcp = &client_;
  std::ostringstream out, err;
  ASSERT_EQ(app::Run(config, {"kit", "echo"}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "{}\n");
  auto all = gw_->requests();
  ASSERT_EQ(all.size(), 9u);
  for (const auto& q : all) {
    const bool control = q.target.find("ListMCPServers") != std::string::npos;
    EXPECT_EQ(q.HeaderCount("Authorization"), control ? 1 : 0) << q.target;
    EXPECT_EQ(q.Header("Authorization"), control ? "Bearer s3cret tok" : "");
    EXPECT_EQ(q.body.find("s3cret"), std::string::npos);
  }

  config.token = "";
  std::ostringstream out2, err2;
  EXPECT_EQ(app::Run(config, {"kit"}, out2, err2), 1);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "error: could not reach gateway at " + gw_->base_url() +
                            ": listing MCP servers: unauthenticated: missing or invalid bearer token\n");
  ASSERT_EQ(gw_->requests().size(), 10u);
  EXPECT_FALSE(gw_->requests().back().HasHeader("Authorization"));
}

TEST_F(Program, NoEnabledServers) {
  Start({{.name = "off", .enabled = false}});
  const std::string description = std::string(kRootHelp).substr(0, std::string(kRootHelp).find("\n\nUsage:")) + "\n\n";
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"anything"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, description);
  }
  auto r = Run({"--bogus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown flag: --bogus\n");
}

}  // namespace
}  // namespace zorv::app
