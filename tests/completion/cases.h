// Shell completion cases, written once: run_complete_test.cc runs every row in the test's process
// against a FakeGateway; protocol_test.cc runs the rows marked `program` through the built program
// against the development gateway, configured with the same servers (DevGatewayConfig).
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/fakegateway/fake_gateway.h"

namespace zorv::completion {

inline std::vector<testing::FakeServer> Servers() {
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
                    "force": {"type": "boolean", "enum": ["yes"]}}})json"},
            {.name = "odd",
             .description = "Values a line cannot carry as they are.",
             .inputSchema = R"json({"type": "object", "properties": {
                    "word": {"type": "string", "enum": ["dup", " lead", "trail ", "dup", "a\u0000b", "",
                      "esc\u001b[1m", "nel\u0085", "del\u007f", "$'x'", "back\\slash", "it's \"q\"", "cr\r\nlf"]},
                    "items": {"type": "array", "items": {"type": "string", "enum": ["a1", "a1,b", "a1\"b",
                      "a1", " a1", "", "cr\r\nlf", "lf\nx", "\"q\""]}}}})json"}}},
      {.name = "broken", .description = "Lists no tools.", .listError = "no tools today"},
      {.name = "away", .description = "Nobody home.", .url = "http://127.0.0.1:9/mcp/"},
      {.name = "hidden", .description = "Disabled.", .enabled = false},
  };
}

// A gateway nobody answers at.
inline constexpr const char* kUnreachable = "http://127.0.0.1:9";

// One run of zorv: its words, whether the gateway is unreachable, and what it must give. `err` is
// exact, unless it holds a '*', which stands for any text. `program`: the row runs through the
// built program too (what that adds is said above the table).
struct Case {
  std::vector<std::string> args{};
  std::string out{};
  std::string err{};
  int status = 0;
  bool unreachable = false;
  bool program = false;
};

// Completion requests, each answered with candidates and a directive: "__complete" and the words.
struct Candidates {
  std::vector<std::string> words;  // after __complete; the last is the word being completed
  std::string out;
  bool program;
};

inline const std::string kServers =
    "away\tNobody home.\nbroken\tLists no tools.\nfiles\tFile access tools.\n"
    "github\tTools provided by the \"github\" MCP server\nhelp\tHelp about any command\nkit\tSchema shapes.\n";

// Through the program, a row adds the development gateway's real MCP servers (the TypeScript SDK;
// github's stateless and answering with event streams) and Main's streams and exit status.
inline const Candidates kCandidates[] = {
    // Servers (enabled ones, sorted by name) and help; what is typed filters them.
    {{""}, kServers + ":4\n", true},
    {{"fi"}, "files\tFile access tools.\n:4\n", false},
    {{"hid"}, ":4\n", false},
    {{"Fi"}, ":4\n", false},
    // The named server's tools by their command names, with the first lines of their descriptions.
    {{"files", ""}, "read\tRead a file.\nwrite\tWrite a file.\n:4\n", true},
    {{"github", ""}, "issue\tCreate an issue.\nissues\tList issues.\n:4\n", false},
    {{"github", "issues"}, "issues\tList issues.\n:4\n", true},
    {{"--", "files", ""}, ":4\n", false},
    // Flags, with the first lines of their usage; those given are left out, lists are not.
    {{"kit", "echo", "-"},
     "--force\tForce it\n--help\thelp for echo\n-h\thelp for echo\n--max-results\tMaximum number\n"
     "--name\tMatch the `glob` (required)\n--ratio\tratio value\n--tags\tTags (comma-separated or repeated "
     "flag)\n:4\n",
     false},
    {{"kit", "echo", "--tags", "a", "--name", "x", "--force", "--ratio=1", "--"},
     "--help\thelp for echo\n--max-results\tMaximum number\n--tags\tTags (comma-separated or repeated flag)\n:4\n",
     true},
    {{"files", "read", "--p"}, "--path\tPath of the file (required)\n:4\n", false},
    {{"files", "-"}, "--help\thelp for files\n-h\thelp for files\n:4\n", false},
    {{"files", "read", "--", "-"}, ":4\n", false},
    // A flag's value: nothing, but true and false after a boolean's "=".
    {{"files", "read", "--path", ""}, ":4\n", false},
    {{"files", "read", "--path="}, ":4\n", false},
    {{"kit", "echo", "--max-results", "1"}, ":4\n", false},
    {{"kit", "echo", "--force="}, "true\nfalse\n:4\n", true},
    {{"kit", "echo", "--force=t"}, "true\n:4\n", false},
    {{"kit", "echo", "--force", ""}, ":4\n", false},
    // Nothing more once help is asked for, or after a tool.
    {{"files", "read", ""}, ":4\n", false},
    {{"files", "--help", ""}, ":4\n", false},
    {{"files", "read", "-h", "-"}, ":4\n", false},
    // help takes servers, then tools.
    {{"help", ""}, kServers + ":4\n", false},
    {{"help", "g"}, "github\tTools provided by the \"github\" MCP server\n:4\n", false},
    {{"help", "files", ""}, "read\tRead a file.\nwrite\tWrite a file.\n:4\n", true},
    {{"help", "files", "read", ""}, ":4\n", false},
    {{"help", "nosuch", ""}, ":4\n", false},
    // Failures: the error directive alone.
    {{"nosuch", ""}, ":1\n", false},
    {{"away", ""}, ":1\n", true},
    {{"broken", ""}, ":1\n", false},
    {{"help", "away", ""}, ":1\n", false},
    {{"kit", "echo", "--bogus", ""}, ":1\n", false},
    {{"kit", "echo", "--bogus="}, ":1\n", false},
    {{"kit", "echo", "--max-results=x", ""}, ":1\n", false},
};

inline const std::string kNoFiles = "Completion ended with directive: ShellCompDirectiveNoFileComp\n";
inline const std::string kFailed = "Completion ended with directive: ShellCompDirectiveError\n";

// What goes wrong is told on standard error, in the protocol's form while completing. Through the
// program, a row adds Main's streams and exit status.
inline const Case kStandardError[] = {
    {.args = {"__completeNoDesc", "files", ""}, .out = "read\nwrite\n:4\n", .err = kNoFiles, .program = true},
    // The development gateway's servers answer tools/list; only this gateway's "broken" fails it.
    {.args = {"__complete", "broken", ""},
     .out = ":1\n",
     .err = "[Error] could not list tools for \"broken\": listing tools: *no tools today\n" + kFailed},
    {.args = {"__complete", "away", ""},
     .out = ":1\n",
     .err = "[Error] could not list tools for \"away\": connecting to MCP server: calling \"initialize\": sending "
            "\"initialize\": rejected by transport: Post \"http://127.0.0.1:9/mcp/\": dial tcp 127.0.0.1:9: "
            "connect: connection refused\n" +
            kFailed,
     .program = true},
    {.args = {"__complete", "nosuch", "x", ""},
     .out = ":1\n",
     .err = "[Error] unable to find a command for arguments: [nosuch x]\n" + kFailed},
    {.args = {"__complete", "kit", "echo", "--bogus", ""},
     .out = ":1\n",
     .err = "[Error] Error while parsing flags from args [--bogus]: unknown flag: --bogus\n" + kFailed},
    {.args = {"__complete", "kit", "echo", "--bogus="},
     .out = ":1\n",
     .err = "[Error] Subcommand 'echo' does not support flag 'bogus'\n" + kFailed},
    // The gateway unreachable: the protocol's lines only, status 0.
    {.args = {"__complete", "files", ""},
     .out = ":1\n",
     .err = "[Error] could not reach gateway at http://127.0.0.1:9: listing MCP servers: unavailable: dial tcp "
            "127.0.0.1:9: connect: connection refused\n" +
            kFailed,
     .unreachable = true,
     .program = true},
    // Without a word to complete: an ordinary command-line error, after the gateway's listing.
    {.args = {"__complete"},
     .err = "Error: requires at least 1 arg(s), only received 0\n",
     .status = 1,
     .program = true},
    {.args = {"__complete"},
     .err = "error: could not reach gateway at http://127.0.0.1:9: *",
     .status = 1,
     .unreachable = true,
     .program = true},
    // The completion command stays off.
    {.args = {"completion", "bash"},
     .err = "Error: unknown command \"completion\" for \"zorv\"\nRun 'zorv --help' for usage.\n",
     .status = 1},
};

// Whether `got` is `want`, where a '*' in `want` stands for any text.
inline bool Matches(const std::string& got, const std::string& want) {
  const auto star = want.find('*');
  if (star == std::string::npos) return got == want;
  const std::string_view prefix(want.data(), star), suffix(want.data() + star + 1, want.size() - star - 1);
  return got.size() >= prefix.size() + suffix.size() && got.starts_with(prefix) && got.ends_with(suffix);
}

// The words of a row as a failing check names them ("[kit][echo][]").
inline std::string Where(const std::vector<std::string>& words) {
  std::string where;
  for (const auto& w : words) where += "[" + w + "]";
  return where;
}

// Runs each row (those marked `program`, when `programOnly`) with `run(args, unreachable)`, which
// gives the run's status, out and err.
template <class Run>
void ExpectCandidates(Run run, bool programOnly) {
  for (const Candidates& c : kCandidates) {
    if (programOnly && !c.program) continue;
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto r = run(args, false);
    const std::string where = Where(c.words);
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_EQ(r.out, c.out) << where << "\n" << r.err;
    EXPECT_TRUE(r.err.ends_with(c.out == ":1\n" ? kFailed : kNoFiles)) << where << "\n" << r.err;
  }
}

template <class Run>
void ExpectCases(std::span<const Case> cases, Run run, bool programOnly) {
  for (const Case& c : cases) {
    if (programOnly && !c.program) continue;
    const auto r = run(c.args, c.unreachable);
    const std::string where = Where(c.args) + (c.unreachable ? " unreachable" : "");
    EXPECT_EQ(r.status, c.status) << where;
    EXPECT_EQ(r.out, c.out) << where << "\n" << r.err;
    EXPECT_TRUE(Matches(r.err, c.err)) << where << "\n" << r.err;
  }
}

}  // namespace zorv::completion
