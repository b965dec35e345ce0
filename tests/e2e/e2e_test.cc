// zorv as its users meet it: the built program, run with its environment, against the development
// gateway's control plane and MCP servers. The gateway's request log shows what reached the peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/subprocess.h"
#include "support/devgateway/devgateway.h"

namespace zorv::e2e {
namespace {

using testing::DevGateway;

// files and github as in the documented help examples, plus a disabled server that must not show.
constexpr const char* kExamples = R"({
  "requestLog": "requests.jsonl",
  "servers": [
    {"name": "files", "description": "File access tools.", "serve": {"tools": "static", "definitions": [
      {"name": "read", "description": "Read a file.", "inputSchema": {"type": "object",
        "properties": {"path": {"type": "string", "description": "Path of the file"}}, "required": ["path"]}},
      {"name": "write", "description": "Write a file.", "inputSchema": {"type": "object", "properties": {}}}]}},
    {"name": "github", "serve": {"tools": "static", "session": "stateless", "response": "sse", "definitions": [
      {"name": "github_create_issue", "description": "Create an issue."},
      {"name": "github_list_issues", "description": "List issues."},
      {"name": "github_get_me", "description": "Who am I."},
      {"name": "github_Get_PR", "description": "One pull request."},
      {"name": "search_code", "description": "Search code."},
      {"name": "GitHub_list", "description": "Case counts."},
      {"name": "github_", "description": "Only the prefix."},
      {"name": "github_close_", "description": "Trailing underscore."},
      {"name": "github_close", "description": "Close an issue."},
      {"name": "github_a_b_c", "description": "First b-c."},
      {"name": "github_x_b_c", "description": "Second b-c."}]}},
    {"name": "hidden", "description": "Disabled.", "enabled": false}
  ]
})";

// Tools whose schemas exercise flag derivation and argument collection, a file server, and a
// server registered at an address where nothing answers.
constexpr const char* kTools = R"({
  "requestLog": "requests.jsonl",
  "servers": [
    {"name": "fs", "serve": {"tools": "files", "sandbox": "sandbox"}},
    {"name": "kit", "description": "Schema shapes.", "serve": {"tools": "static", "definitions": [
      {"name": "echo", "description": "Echo the arguments.", "inputSchema": {"type": "object", "properties": {
        "count": {"type": "integer"}, "force": {"type": "boolean"}, "name": {"type": "string"},
        "tags": {"type": "array", "items": {"type": "number"}}, "filter": {"type": "object"},
        "weight": {"type": "Number"}, "ratio": {"type": "number"}, "optional": {"type": "string"},
        "maxResults": {"type": "integer", "description": "Maximum number of results"}},
        "required": ["force", "name", "notAProperty"]}},
      {"name": "names", "description": "Property names.", "inputSchema": {"type": "object", "properties": {
        "path": {}, "userName": {}, "user_name": {}, "UserName": {}, "URL": {}, "maxResults2": {},
        "HTTPProxy": {}, "a_B": {}, "_id": {}, "\u00c4rger": {}, "help": {"type": "boolean"}}}},
      {"name": "pair", "description": "Two required.", "inputSchema": {"type": "object", "properties": {
        "path": {"type": "string"}, "mode": {"type": "string"}}, "required": ["path", "mode"]}}]}},
    {"name": "away", "description": "Nobody home.", "url": "http://127.0.0.1:9/mcp/"}
  ]
})";

class Zorv : public ::testing::Test {
 protected:
  void Start(const char* config) {
    auto gw = DevGateway::Start(config);
    ASSERT_TRUE(gw.ok()) << gw.error().text();
    gw_ = std::move(*gw);
  }

  // Runs zorv with TALU_ENDPOINT at the gateway unless `env` says otherwise; no proxy, no token.
  Outcome Run(const std::vector<std::string>& args, Environment env = {}) {
    for (const char* v : {"TALU_TOKEN", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                          "all_proxy", "NO_PROXY", "no_proxy"})
      env.changes.emplace(v, std::nullopt);
    env.changes.emplace("TALU_ENDPOINT", gw_ ? gw_->base_url() : "");
    return e2e::RunProgramUnderTest(ZORV_BINARY, args, env);
  }

  // The request log: one JSON line per request that reached the gateway.
  std::vector<std::string> Requests() const {
    std::ifstream in(gw_->Path("requests.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> RequestsContaining(const std::string& needle) const {
    std::vector<std::string> out;
    for (auto& l : Requests())
      if (l.find(needle) != std::string::npos) out.push_back(l);
    return out;
  }

  std::unique_ptr<DevGateway> gw_;
};

constexpr const char* kRootHelp =
    "zorv dynamically discovers all MCP servers and tools registered in\n"
    "the Taluga and exposes them as CLI subcommands.\n"
    "\n"
    "Each MCP server becomes a subcommand; each tool becomes a command under it.\n"
    "Tool arguments map to flags, with descriptions derived from the tool schema.\n"
    "\n"
    "Environment variables:\n"
    "  TALU_ENDPOINT   Gateway base URL (default: http://localhost:8090)\n"
    "  TALU_TOKEN      Bearer token for authentication\n"
    "\n"
    "Usage:\n"
    "  zorv [command]\n"
    "\n"
    "Available Commands:\n"
    "  files       File access tools.\n"
    "  github      Tools provided by the \"github\" MCP server\n"
    "  help        Help about any command\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for zorv\n"
    "\n"
    "Use \"zorv [command] --help\" for more information about a command.\n";

TEST_F(Zorv, RootHelpListsEnabledServersWithoutContactingThem) {
  ASSERT_NO_FATAL_FAILURE(Start(kExamples));
  for (auto args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"-h"}, {"help"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kRootHelp) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(RequestsContaining("/mcp/").empty());
  EXPECT_EQ(RequestsContaining("ListMCPServers").size(), 4u);
  // files is targeted here (its tools are listed), yet the tree shows the root's help.
  for (auto args : std::vector<std::vector<std::string>>{{"-h", "files"}, {"--", "files"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kRootHelp);
  }
}

TEST_F(Zorv, ServerAndToolHelp) {
  ASSERT_NO_FATAL_FAILURE(Start(kExamples));
  const std::string serverHelp = "File access tools.\n\nURL: " + gw_->base_url() +
                                 "/mcp/v1/files\n\n"
                                 "Usage:\n  zorv files [flags]\n  zorv files [command]\n\n"
                                 "Available Commands:\n  read        Read a file.\n  write       Write a file.\n\n"
                                 "Flags:\n  -h, --help   help for files\n\n"
                                 "Use \"zorv files [command] --help\" for more information about a command.\n";
  for (auto args : std::vector<std::vector<std::string>>{{"files"}, {"files", "nosuch"}, {"help", "files"}}) {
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
  // Only the named server is asked for its tools, and nothing is called.
  EXPECT_TRUE(RequestsContaining("/mcp/v1/github").empty());
  EXPECT_TRUE(RequestsContaining("tools/call").empty());
}

TEST_F(Zorv, CommandLineErrors) {
  ASSERT_NO_FATAL_FAILURE(Start(kExamples));
  auto r = Run({"fils"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: unknown command \"fils\" for \"zorv\"\n\nDid you mean this?\n\tfiles\n\nRun 'zorv --help' for usage.\n");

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

TEST_F(Zorv, ToolCommandNamesAndTheFullNameInTheCall) {
  ASSERT_NO_FATAL_FAILURE(Start(kExamples));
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
  } cases[] = {{"issue", "github_create_issue"},     {"me", "github_get_me"}, {"b-c", "github_a_b_c"},
               {"close", "github_close"},                {"github_close_", "github_close_"},
               {"github_", "github_"},                   {"search_code", "search_code"}};
  for (const auto& c : cases) {
    r = Run({"github", c.command, "ignored", "words"});
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, "{}\n");
    auto calls = RequestsContaining("tools/call");
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().find("\\\"name\\\":\\\"" + c.tool + "\\\""), std::string::npos) << calls.back();
  }
}

TEST_F(Zorv, FlagNamesFromPropertyNames) {
  ASSERT_NO_FATAL_FAILURE(Start(kTools));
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
  EXPECT_EQ(r.out, "{\n  \"URL\": \"http://x\",\n  \"UserName\": \"u\",\n  \"a_B\": \"x\",\n  \"\u00c4rger\": \"\u00c4\"\n}\n");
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

TEST_F(Zorv, ArgumentsSentAsTheSchemaTypesThem) {
  ASSERT_NO_FATAL_FAILURE(Start(kTools));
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

  const size_t callsBefore = RequestsContaining("tools/call").size();
  r = Run({"kit", "pair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err == "Error: missing required flags: --mode, --path\n" ||
              r.err == "Error: missing required flags: --path, --mode\n")
      << r.err;
  r = Run({"kit", "echo", "--force", "--name=x", "--ratio=NaN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: calling tool: calling \"tools/call\": marshaling call parameters: json: unsupported value: NaN\n");
  EXPECT_EQ(RequestsContaining("tools/call").size(), callsBefore);

  r = Run({"kit", "echo", "--count=abc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error: invalid argument \"abc\" for \"--count\" flag: ", 0), 0u) << r.err;
}

TEST_F(Zorv, WriteThenReadAFile) {
  ASSERT_NO_FATAL_FAILURE(Start(kTools));
  auto w = Run({"fs", "write", "--path", "notes.txt", "--content", "hello from zorv"});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out, "wrote 15 bytes to notes.txt\n");
  auto r = Run({"fs", "read", "--path=notes.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hello from zorv\n");
  std::ifstream in(gw_->Path("sandbox/notes.txt"));
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "hello from zorv");
}

TEST_F(Zorv, UnreachableServerIsAWarningAndItsOwnURLIsKept) {
  ASSERT_NO_FATAL_FAILURE(Start(kTools));
  auto r = Run({"away", "anything"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Nobody home.\n\nURL: http://127.0.0.1:9/mcp/\n\nUsage:\n  zorv away [flags]\n\nFlags:\n  -h, --help   help for away\n");
  EXPECT_EQ(r.err.rfind("warning: could not list tools for \"away\": ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// A failure to write the result is ignored: a full disk or a reader that has gone away neither
// fails the run nor kills it.
TEST_F(Zorv, OutputThatCannotBeWrittenIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(Start(kTools));
  Environment env;
  for (const char* v : {"TALU_TOKEN", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) env.changes[v] = std::nullopt;
  env.changes["TALU_ENDPOINT"] = gw_->base_url();
  env.changes["ZORV"] = ZORV_BINARY;
  auto r = e2e::Run("/bin/bash",
                    {"-c", R"("$ZORV" kit echo --force --name=x >/dev/full; echo "full $?"; )"
                           R"("$ZORV" kit echo --force --name=x | true; echo "pipe ${PIPESTATUS[0]}")"},
                    env);
  EXPECT_EQ(r.out, "full 0\npipe 0\n") << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(Zorv, BaseURLWithTrailingSlashes) {
  ASSERT_NO_FATAL_FAILURE(Start(kExamples));
  Environment env;
  env.changes["TALU_ENDPOINT"] = gw_->base_url() + "//";
  auto r = Run({"files", "read", "--path", "a"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"path\": \"a\"\n}\n");
  for (const auto& l : RequestsContaining("/mcp/")) EXPECT_NE(l.find("\"path\":\"/mcp/v1/files\""), std::string::npos) << l;
  r = Run({"files"}, env);
  EXPECT_NE(r.out.find("\n\nURL: " + gw_->base_url() + "/mcp/v1/files\n\n"), std::string::npos) << r.out;
}

TEST_F(Zorv, TokenGoesOnlyToTheControlPlane) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"token": "s3cret tok", "requestLog": "requests.jsonl", "servers": [
    {"name": "kit", "serve": {"tools": "static", "definitions": [{"name": "echo"}]}}]})"));
  Environment env;
  env.changes["TALU_TOKEN"] = "s3cret tok";
  auto r = Run({"kit", "echo"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{}\n");
  auto all = Requests();
  ASSERT_GE(all.size(), 9u);
  for (const auto& l : all) {
    const bool control = l.find("ListMCPServers") != std::string::npos;
    EXPECT_NE(l.find(control ? "\"authorization\":true" : "\"authorization\":false"), std::string::npos) << l;
    EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
  }

  // Without the token the gateway refuses, and the report names the cause; TALU_ENDPOINT is set, so no tip.
  r = Run({"kit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at " + gw_->base_url() + ": listing MCP servers: unauthenticated", 0), 0u)
      << r.err;
  EXPECT_EQ(r.err.find("tip:"), std::string::npos);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos);

  // An empty TALU_TOKEN is no token: no Authorization header at all, not an empty bearer.
  const size_t before = Requests().size();
  r = Run({"kit"}, Environment{{{"TALU_TOKEN", ""}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at " + gw_->base_url() + ": listing MCP servers: unauthenticated", 0), 0u)
      << r.err;
  all = Requests();
  ASSERT_EQ(all.size(), before + 1);
  EXPECT_NE(all.back().find("\"authorization\":false"), std::string::npos) << all.back();
}

TEST_F(Zorv, GatewayDownWithAndWithoutTheTip) {
  // A port that was just free; nothing listens there.
  ASSERT_NO_FATAL_FAILURE(Start(R"({"servers": []})"));
  const std::string down = gw_->base_url();
  gw_.reset();

  Environment set;
  set.changes["TALU_ENDPOINT"] = down;
  auto r = Run({"--help"}, set);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at " + down + ": listing MCP servers: unavailable: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

  // Unset and empty both mean http://localhost:8090; only unset earns the tip. Point the default
  // somewhere dead by checking nothing answers there first.
  auto probe = Run({}, Environment{{{"TALU_ENDPOINT", std::nullopt}}});
  if (probe.err.find("listing MCP servers: unavailable") == std::string::npos)
    GTEST_SKIP() << "something answers at localhost:8090";
  EXPECT_EQ(probe.status, 1);
  const std::string line = "error: could not reach gateway at http://localhost:8090: listing MCP servers: unavailable: ";
  EXPECT_EQ(probe.err.rfind(line, 0), 0u) << probe.err;
  const std::string tip = "tip: set TALU_ENDPOINT to point to your Taluga\n";
  ASSERT_GE(probe.err.size(), tip.size());
  EXPECT_EQ(probe.err.substr(probe.err.size() - tip.size()), tip);
  EXPECT_EQ(std::count(probe.err.begin(), probe.err.end(), '\n'), 2);

  r = Run({}, Environment{{{"TALU_ENDPOINT", ""}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("tip:"), std::string::npos);
}

TEST_F(Zorv, NoEnabledServers) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"servers": [{"name": "off", "enabled": false}]})"));
  const std::string description = std::string(kRootHelp).substr(0, std::string(kRootHelp).find("\n\nUsage:")) + "\n\n";
  for (auto args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"anything"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, description);
  }
  auto r = Run({"--bogus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown flag: --bogus\n");
}

}  // namespace
}  // namespace zorv::e2e
