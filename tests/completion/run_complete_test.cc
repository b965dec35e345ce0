// Shell completion of the whole program in the test's process: Run with `__complete` and
// `__completeNoDesc` against an in-process gateway, the exact answer, and what reached the gateway.
#include <gtest/gtest.h>

#include <sstream>

#include "support/fakegateway/fake_gateway.h"
#include "support/fakegateway/run_in_process.h"
#include "zorv/run.h"

namespace zorv::app {
namespace {

using testing::FakeGateway;
using testing::FakeServer;

std::vector<FakeServer> servers() {
  return {
      {.name = "files",
       .description = "File access tools.",
       .tools = {{.name = "read",
                  .description = "Read a file.\nSecond line.",
                  .inputSchema = R"({"type": "object", "properties": {"path": {"type": "string",
                    "description": "Path of the file"}}, "required": ["path"]})"},
                 {.name = "write", .description = "Write a file.", .inputSchema = R"({"type": "object"})"}}},
      {.name = "github",
       .tools = {{.name = "github_list_issues", .description = "List issues."},
                 {.name = "github_create_issue", .description = "Create an issue."}},
       .stateless = true,
       .eventStream = true},
      {.name = "kit",
       .description = "Schema shapes.",
       .tools =
           {{.name = "echo", .description = "Echo the arguments.", .inputSchema = R"({"type": "object", "properties": {
                    "force": {"type": "boolean", "description": "Force it"},
                    "maxResults": {"type": "integer", "description": "Maximum number\nof results"},
                    "ratio": {"type": "number"},
                    "tags": {"type": "array", "description": "Tags"},
                    "name": {"type": "string", "description": "Match the `glob`"},
                    "help": {"type": "string"}}, "required": ["name"]})"},
            {.name = "pick", .description = "Pick from lists.", .inputSchema = R"json({"type": "object", "properties": {
                    "color": {"type": "string", "enum": ["red", "green", "dark blue", "it's $(x)", "tab\there"]},
                    "sizes": {"type": "array", "items": {"type": "string", "enum": ["s", "m", "x,l"]}},
                    "plain": {"type": "array", "enum": ["a"]},
                    "force": {"type": "boolean", "enum": ["yes"]}}})json"}}},
      {.name = "broken", .description = "Lists no tools.", .listError = "no tools today"},
      {.name = "away", .description = "Nobody home.", .url = "http://127.0.0.1:9/mcp/"},
      {.name = "hidden", .description = "Disabled.", .enabled = false},
  };
}

using Outcome = testing::RunOutcome;

class Completion : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args, const std::string& baseURL = "") {
    return testing::RunInProcess(client_, baseURL.empty() ? gw_.base_url() : baseURL, args);
  }
  // `zorv __complete words...`, and the words as a failing row names them ("[kit][echo][]").
  Outcome Complete(const std::vector<std::string>& words, std::string& where) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), words.begin(), words.end());
    where.clear();
    for (const auto& w : words) where += "[" + w + "]";
    return Run(args);
  }

  http::Client client_{http::StandardTransport()};
  FakeGateway gw_{servers()};
};

TEST_F(Completion, CandidatesAndDirective) {
  struct Case {
    std::vector<std::string> words;  // after __complete; the last is the word being completed
    std::string out;
  };
  const std::string kServers =
      "away\tNobody home.\nbroken\tLists no tools.\nfiles\tFile access tools.\n"
      "github\tTools provided by the \"github\" MCP server\nhelp\tHelp about any command\nkit\tSchema shapes.\n";
  const Case cases[] = {
      // Servers (enabled ones, sorted by name) and help; what is typed filters them.
      {{""}, kServers + ":4\n"},
      {{"fi"}, "files\tFile access tools.\n:4\n"},
      {{"hid"}, ":4\n"},
      {{"Fi"}, ":4\n"},
      // The named server's tools by their command names, with the first lines of their descriptions.
      {{"files", ""}, "read\tRead a file.\nwrite\tWrite a file.\n:4\n"},
      {{"github", ""}, "issue\tCreate an issue.\nissues\tList issues.\n:4\n"},
      {{"github", "issues"}, "issues\tList issues.\n:4\n"},
      {{"--", "files", ""}, ":4\n"},
      // Flags, with the first lines of their usage; those given are left out, lists are not.
      {{"kit", "echo", "-"},
       "--force\tForce it\n--help\thelp for echo\n-h\thelp for echo\n--max-results\tMaximum number\n"
       "--name\tMatch the `glob` (required)\n--ratio\tratio value\n--tags\tTags (comma-separated or repeated "
       "flag)\n:4\n"},
      {{"kit", "echo", "--tags", "a", "--name", "x", "--force", "--ratio=1", "--"},
       "--help\thelp for echo\n--max-results\tMaximum number\n--tags\tTags (comma-separated or repeated flag)\n:4\n"},
      {{"files", "read", "--p"}, "--path\tPath of the file (required)\n:4\n"},
      {{"files", "-"}, "--help\thelp for files\n-h\thelp for files\n:4\n"},
      {{"files", "read", "--", "-"}, ":4\n"},
      // A flag's value: nothing, but true and false after a boolean's "=".
      {{"files", "read", "--path", ""}, ":4\n"},
      {{"files", "read", "--path="}, ":4\n"},
      {{"kit", "echo", "--max-results", "1"}, ":4\n"},
      {{"kit", "echo", "--force="}, "true\nfalse\n:4\n"},
      {{"kit", "echo", "--force=t"}, "true\n:4\n"},
      {{"kit", "echo", "--force", ""}, ":4\n"},
      // Nothing more once help is asked for, or after a tool.
      {{"files", "read", ""}, ":4\n"},
      {{"files", "--help", ""}, ":4\n"},
      {{"files", "read", "-h", "-"}, ":4\n"},
      // help takes servers, then tools.
      {{"help", ""}, kServers + ":4\n"},
      {{"help", "g"}, "github\tTools provided by the \"github\" MCP server\n:4\n"},
      {{"help", "files", ""}, "read\tRead a file.\nwrite\tWrite a file.\n:4\n"},
      {{"help", "files", "read", ""}, ":4\n"},
      {{"help", "nosuch", ""}, ":4\n"},
      // Failures: the error directive alone.
      {{"nosuch", ""}, ":1\n"},
      {{"away", ""}, ":1\n"},
      {{"broken", ""}, ":1\n"},
      {{"help", "away", ""}, ":1\n"},
      {{"kit", "echo", "--bogus", ""}, ":1\n"},
      {{"kit", "echo", "--bogus="}, ":1\n"},
      {{"kit", "echo", "--max-results=x", ""}, ":1\n"},
  };
  for (const Case& c : cases) {
    std::string where;
    Outcome r = Complete(c.words, where);
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_EQ(r.out, c.out) << where << "\n" << r.err;
    const bool failed = c.out == ":1\n";
    EXPECT_EQ(r.err.ends_with(failed ? "Completion ended with directive: ShellCompDirectiveError\n"
                                     : "Completion ended with directive: ShellCompDirectiveNoFileComp\n"),
              true)
        << where << "\n"
        << r.err;
  }
}

TEST_F(Completion, FlagValuesFromTheSchema) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const Case cases[] = {
      // A property's "enum", in the schema's order, filtered by what is typed, as the next word or
      // after "="; the values come out as names do (a tab as \t), quoted by the shells' scripts.
      {{"kit", "pick", "--color", ""}, "red\ngreen\ndark blue\nit's $(x)\ntab\\there\n:4\n"},
      {{"kit", "pick", "--color=g"}, "green\n:4\n"},
      {{"kit", "pick", "--color", "it"}, "it's $(x)\n:4\n"},
      {{"kit", "pick", "--color", "blue"}, ":4\n"},
      // An array's items' "enum" for the item after the last comma, the items before it kept.
      {{"kit", "pick", "--sizes", ""}, "s\nm\n\"x,l\"\n:4\n"},
      {{"kit", "pick", "--sizes=s,"}, "s,s\ns,m\ns,\"x,l\"\n:4\n"},
      {{"kit", "pick", "--sizes=s,m"}, "s,m\n:4\n"},
      // Not an item's "enum": nothing; a boolean keeps true and false.
      {{"kit", "pick", "--plain", ""}, ":4\n"},
      {{"kit", "pick", "--force="}, "true\nfalse\n:4\n"},
      {{"kit", "pick", "--force", ""}, ":4\n"},
      // Past the value, or after "--": no values.
      {{"kit", "pick", "--color", "red", ""}, ":4\n"},
      {{"kit", "pick", "--", "--color", ""}, ":4\n"},
  };
  for (const Case& c : cases) {
    std::string where;
    Outcome r = Complete(c.words, where);
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_EQ(r.out, c.out) << where << "\n" << r.err;
    EXPECT_EQ(r.err, "Completion ended with directive: ShellCompDirectiveNoFileComp\n") << where;
  }
  Outcome r = Run({"__completeNoDesc", "kit", "pick", "--color", "d"});
  EXPECT_EQ(r.out, "dark blue\n:4\n");

  // The values do not show in help.
  r = Run({"kit", "pick", "--help"});
  EXPECT_EQ(r.out,
            "Pick from lists.\n\nUsage:\n  zorv kit pick [flags]\n\nFlags:\n      --color string    color value\n"
            "      --force           force value\n  -h, --help            help for pick\n"
            "      --plain strings   plain value (comma-separated or repeated flag)\n"
            "      --sizes strings   sizes value (comma-separated or repeated flag)\n");
}

TEST(CompletionOfPeerNames, EachCandidateIsOneLine) {
  // Names chosen by peers: a tab or line feed in one is shown as \t or \n, so that it can neither
  // end the candidate early nor make a second one; a name starting with ":" is a candidate like any.
  FakeGateway gw({{.name = "sub$({touch,pwned})", .description = "Runs nothing."},
                  {.name = ":4", .description = "Not a directive."},
                  {.name = "tab\there", .description = "Tab."},
                  {.name = "line\nfeed", .description = "Line feed."},
                  {.name = "kit", .tools = {{.name = "x$({touch,pwned})"}, {.name = "two\tparts"}}}});
  http::Client client{http::StandardTransport()};
  auto ask = [&](const std::vector<std::string>& args) { return testing::RunInProcess(client, gw.base_url(), args); };
  EXPECT_EQ(ask({"__complete", ""}).out,
            ":4\tNot a directive.\nhelp\tHelp about any command\nkit\tTools provided by the \"kit\" MCP server\n"
            "line\\nfeed\tLine feed.\nsub$({touch,pwned})\tRuns nothing.\ntab\\there\tTab.\n:4\n");
  EXPECT_EQ(ask({"__completeNoDesc", "kit", ""}).out, "two\\tparts\nx$({touch,pwned})\n:4\n");
}

TEST_F(Completion, WhatGoesWrongIsToldOnStandardError) {
  Outcome r = Run({"__completeNoDesc", "files", ""});
  EXPECT_EQ(r.out, "read\nwrite\n:4\n");
  EXPECT_EQ(r.err, "Completion ended with directive: ShellCompDirectiveNoFileComp\n");

  r = Run({"__complete", "broken", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ":1\n");
  EXPECT_EQ(r.err.rfind("[Error] could not list tools for \"broken\": listing tools: ", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with("no tools today\nCompletion ended with directive: ShellCompDirectiveError\n")) << r.err;

  r = Run({"__complete", "nosuch", "x", ""});
  EXPECT_EQ(r.err,
            "[Error] unable to find a command for arguments: [nosuch x]\n"
            "Completion ended with directive: ShellCompDirectiveError\n");
  r = Run({"__complete", "kit", "echo", "--bogus", ""});
  EXPECT_EQ(r.err,
            "[Error] Error while parsing flags from args [--bogus]: unknown flag: --bogus\n"
            "Completion ended with directive: ShellCompDirectiveError\n");
  r = Run({"__complete", "kit", "echo", "--bogus="});
  EXPECT_EQ(r.err,
            "[Error] Subcommand 'echo' does not support flag 'bogus'\n"
            "Completion ended with directive: ShellCompDirectiveError\n");

  // The gateway unreachable: the protocol's lines only, status 0.
  r = Run({"__complete", "files", ""}, "http://127.0.0.1:9");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ":1\n");
  EXPECT_EQ(r.err,
            "[Error] could not reach gateway at http://127.0.0.1:9: listing MCP servers: unavailable: dial tcp "
            "127.0.0.1:9: connect: connection refused\nCompletion ended with directive: ShellCompDirectiveError\n");

  // Without a word to complete: an ordinary command-line error.
  r = Run({"__complete"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: requires at least 1 arg(s), only received 0\n");
  r = Run({"__complete"}, "http://127.0.0.1:9");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at http://127.0.0.1:9: ", 0), 0u) << r.err;

  // The completion command stays off.
  r = Run({"completion", "bash"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: unknown command \"completion\" for \"zorv\"\nRun 'zorv --help' for usage.\n");
}

TEST_F(Completion, AsksOnlyTheServerNamedBeforeTheWordBeingCompleted) {
  // A server name still being typed, and help's first word, ask no server.
  for (const auto& args : std::vector<std::vector<std::string>>{{"__complete", "files"}, {"__complete", "help", "f"}}) {
    ASSERT_EQ(Run(args).status, 0);
  }
  EXPECT_EQ(gw_.RequestsTo("/mcp/").size(), 0u);
  EXPECT_EQ(gw_.RequestsTo("ListMCPServers").size(), 2u);

  // Completing a tool or a flag makes the exchanges of the server's help page.
  ASSERT_EQ(Run({"__complete", "files", "read", "--p"}).out, "--path\tPath of the file (required)\n:4\n");
  const std::vector<std::string> session{"initialize", "notifications/initialized", "tools/list", "DELETE"};
  EXPECT_EQ(gw_.McpMethods("files"), session);
  ASSERT_EQ(Run({"__complete", "help", "files", ""}).status, 0);
  ASSERT_EQ(Run({"files", "--help"}).status, 0);
  std::vector<std::string> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), session.begin(), session.end());
  EXPECT_EQ(gw_.McpMethods("files"), three);
  EXPECT_EQ(gw_.McpMethods("github").size() + gw_.McpMethods("kit").size(), 0u);
  EXPECT_EQ(gw_.RequestsTo("ListMCPServers").size(), 5u);
}

}  // namespace
}  // namespace zorv::app
