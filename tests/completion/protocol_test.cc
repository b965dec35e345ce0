// Shell completion as the shells ask for it: the built program run with `__complete` and
// `__completeNoDesc` against the development gateway, its exact answer, and what reached the peers.
#include <gtest/gtest.h>

#include <fstream>

#include "support/devgateway/devgateway.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {
namespace {

using testing::DevGateway;

constexpr const char* kConfig = R"({
  "requestLog": "requests.jsonl",
  "servers": [
    {"name": "files", "description": "File access tools.", "serve": {"tools": "static", "definitions": [
      {"name": "read", "description": "Read a file.\nSecond line.", "inputSchema": {"type": "object",
        "properties": {"path": {"type": "string", "description": "Path of the file"}}, "required": ["path"]}},
      {"name": "write", "description": "Write a file.", "inputSchema": {"type": "object", "properties": {}}}]}},
    {"name": "github", "serve": {"tools": "static", "session": "stateless", "response": "sse", "definitions": [
      {"name": "github_list_issues", "description": "List issues."}]}},
    {"name": "kit", "description": "Schema shapes.", "serve": {"tools": "static", "definitions": [
      {"name": "echo", "description": "Echo the arguments.", "inputSchema": {"type": "object", "properties": {
        "force": {"type": "boolean", "description": "Force it"},
        "maxResults": {"type": "integer", "description": "Maximum number\nof results"},
        "tags": {"type": "array", "description": "Tags"},
        "name": {"type": "string"}}, "required": ["name"]}}]}},
    {"name": "away", "description": "Nobody home.", "url": "http://127.0.0.1:9/mcp/"},
    {"name": "hidden", "description": "Disabled.", "enabled": false}
  ]
})";

class Completion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto gw = DevGateway::Start(kConfig);
    ASSERT_TRUE(gw.ok()) << gw.error().text();
    gw_ = std::move(*gw).release();
  }
  static void TearDownTestSuite() {
    delete gw_;
    gw_ = nullptr;
  }

  static Outcome Zorv(const std::vector<std::string>& args, const std::string& endpoint = gw_->base_url()) {
    Environment env;
    testsupport::WithoutTokenOrProxies(env.changes);
    env.changes.emplace("TALU_ENDPOINT", endpoint);
    return e2e::Run(ZORV_BINARY, args, env);
  }

  static std::vector<std::string> Requests() {
    std::ifstream in(gw_->Path("requests.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static DevGateway* gw_;
};

DevGateway* Completion::gw_ = nullptr;

TEST_F(Completion, CandidatesAndDirectiveThroughTheProgram) {
  struct Case {
    std::vector<std::string> words;  // after __complete; the last is the word being completed
    std::string out;
  };
  // The whole table runs in the test's process (run_complete_test.cc); here, one case of each kind
  // through the program and the real SDK peers.
  const Case cases[] = {
      {{""},
       "away\tNobody home.\nfiles\tFile access tools.\ngithub\tTools provided by the \"github\" MCP "
       "server\nhelp\tHelp about any command\nkit\tSchema shapes.\n:4\n"},
      {{"files", ""}, "read\tRead a file.\nwrite\tWrite a file.\n:4\n"},
      {{"github", "i"}, "issues\tList issues.\n:4\n"},
      {{"kit", "echo", "--tags", "a", "--name", "x", "--force", "--"},
       "--help\thelp for echo\n--max-results\tMaximum number\n--tags\tTags (comma-separated or repeated flag)\n:4\n"},
      {{"kit", "echo", "--force="}, "true\nfalse\n:4\n"},
      {{"help", "files", ""}, "read\tRead a file.\nwrite\tWrite a file.\n:4\n"},
      {{"away", ""}, ":1\n"},
  };

  for (const Case& c : cases) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    Outcome r = Zorv(args);
    std::string where;
    for (const auto& w : c.words) where += "[" + w + "]";
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_EQ(r.out, c.out) << where << "\n" << r.err;
  }
}

TEST_F(Completion, StandardErrorAndDescriptionsLeftOut) {
  Outcome r = Zorv({"__completeNoDesc", "files", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "read\nwrite\n:4\n");
  EXPECT_EQ(r.err, "Completion ended with directive: ShellCompDirectiveNoFileComp\n");

  r = Zorv({"__complete", "away", ""});
  EXPECT_EQ(r.err,
            "[Error] could not list tools for \"away\": connecting to MCP server: calling \"initialize\": sending "
            "\"initialize\": rejected by transport: Post \"http://127.0.0.1:9/mcp/\": dial tcp 127.0.0.1:9: connect: "
            "connection refused\nCompletion ended with directive: ShellCompDirectiveError\n");

  // The gateway unreachable: the protocol's lines only, status 0.
  r = Zorv({"__complete", "files", ""}, "http://127.0.0.1:9");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ":1\n");
  EXPECT_EQ(r.err,
            "[Error] could not reach gateway at http://127.0.0.1:9: listing MCP servers: unavailable: dial tcp "
            "127.0.0.1:9: connect: connection refused\nCompletion ended with directive: ShellCompDirectiveError\n");

  // Without a word to complete: an ordinary command-line error, after the gateway's listing.
  r = Zorv({"__complete"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: requires at least 1 arg(s), only received 0\n");
  r = Zorv({"__complete"}, "http://127.0.0.1:9");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at http://127.0.0.1:9: ", 0), 0u) << r.err;
}

TEST_F(Completion, AsksOnlyTheServerNamedBeforeTheWordBeingCompleted) {
  auto count = [](const std::vector<std::string>& lines, const std::string& needle) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.find(needle) != std::string::npos;
    return n;
  };
  const std::size_t before = Requests().size();
  ASSERT_EQ(Zorv({"__complete", "files"}).out, "files\tFile access tools.\n:4\n");
  ASSERT_EQ(Zorv({"__complete", "help", "k"}).out, "kit\tSchema shapes.\n:4\n");
  std::vector<std::string> lines = Requests();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(count(lines, "ListMCPServers"), 2u);
  EXPECT_EQ(count(lines, "/mcp/"), 0u);

  // A server's completion makes the exchanges of its help page: one listing, one tools/list session.
  ASSERT_EQ(Zorv({"__complete", "files", "read", "--"}).out,
            "--help\thelp for read\n--path\tPath of the file (required)\n:4\n");
  lines = Requests();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  std::vector<std::string> complete(lines.begin() + 2, lines.end());
  const std::size_t mark = Requests().size();
  ASSERT_EQ(Zorv({"files", "read", "--help"}).status, 0);
  lines = Requests();
  std::vector<std::string> help(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
  ASSERT_EQ(complete.size(), help.size());
  EXPECT_EQ(count(complete, "ListMCPServers"), 1u);
  EXPECT_EQ(count(complete, "tools/list"), 1u);
  EXPECT_EQ(count(complete, "/mcp/v1/files"), count(help, "/mcp/v1/files"));
  EXPECT_EQ(count(complete, "/mcp/v1/github") + count(complete, "/mcp/v1/kit") + count(complete, "tools/call"), 0u);
}

}  // namespace
}  // namespace zorv::e2e
