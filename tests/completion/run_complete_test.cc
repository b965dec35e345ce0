// Shell completion of the whole program in the test's process: Run with `__complete` and
// `__completeNoDesc` against an in-process gateway, the exact answer, and what reached the gateway.
#include <gtest/gtest.h>

#include <sstream>

#include "completion/cases.h"
#include "support/fakegateway/fake_gateway.h"
#include "support/fakegateway/run_in_process.h"
#include "zorv/run.h"

namespace zorv::app {
namespace {

using testing::FakeGateway;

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
    where = completion::Where(words);
    return Run(args);
  }

  http::Client client_{http::StandardTransport()};
  FakeGateway gw_{completion::Servers()};
};

TEST_F(Completion, CandidatesAndDirective) {
  completion::ExpectCandidates([this](const std::vector<std::string>& args, bool) { return Run(args); }, false);
}

TEST_F(Completion, FlagValuesFromTheSchema) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const Case cases[] = {
      // A property's "enum", in the schema's order, filtered by what is typed, as the next word or
      // after "="; a value holding a control character as the quoted word $'...', which the shells'
      // scripts decode and quote again for their lines.
      {{"kit", "pick", "--color", ""}, "red\ngreen\ndark blue\nit's $(x)\n$'tab\\there'\n:4\n"},
      {{"kit", "pick", "--color=g"}, "green\n:4\n"},
      {{"kit", "pick", "--color", "it"}, "it's $(x)\n:4\n"},
      {{"kit", "pick", "--color", "blue"}, ":4\n"},
      // An array's items' "enum" for the item after the last comma, the items before it kept.
      {{"kit", "pick", "--sizes", ""}, "s\nm\n\"x,l\"\n:4\n"},
      {{"kit", "pick", "--sizes=s,"}, "s,s\ns,m\ns,\"x,l\"\n:4\n"},
      {{"kit", "pick", "--sizes=s,m"}, "s,m\n:4\n"},
      // Each value once, blanks kept; a NUL cannot go into an argument, so its value is left out.
      // Empty, a control character, a backslash or quote with one, or a start that reads as a
      // quoted word: $'...', with \\ \' \" \t \n \r \e and \xHH (C1 controls byte by byte).
      {{"kit", "odd", "--word", ""},
       "dup\n lead\ntrail \n$''\n$'esc\\e[1m'\n$'nel\\xc2\\x85'\n$'del\\x7f'\n$'$\\'x\\''\nback\\slash\n"
       "it's \"q\"\n$'cr\\r\\nlf'\n:4\n"},
      {{"kit", "odd", "--word", " "}, " lead\n:4\n"},
      // A list's item as typed so that the list reader reads back the value: as it is where it can
      // be, else quoted, found by what is typed with or without its opening quote; "\r\n" reads
      // back as "\n", so that value is left out.
      {{"kit", "odd", "--items", ""}, "a1\n\"a1,b\"\n\"a1\"\"b\"\n a1\n\"\"\n$'\\\"lf\\nx\\\"'\n\"\"\"q\"\"\"\n:4\n"},
      {{"kit", "odd", "--items", "x,a1"}, "x,a1\nx,\"a1,b\"\nx,\"a1\"\"b\"\n:4\n"},
      {{"kit", "odd", "--items", "\"a1,"}, "\"a1,b\"\n:4\n"},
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
  completion::ExpectCases(
      completion::kStandardError,
      [this](const std::vector<std::string>& args, bool unreachable) {
        return Run(args, unreachable ? completion::kUnreachable : "");
      },
      false);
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
