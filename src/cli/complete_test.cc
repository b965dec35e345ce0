#include "cli/complete.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"

namespace zorv::cli {
namespace {

using Args = std::vector<std::string>;

Status ShowHelp(Command& self, const Args&) {
  self.PrintHelp();
  return Status::Ok();
}

// A tree shaped like zorv's: servers files and kit (with tools) and empty, tools with every kind
// of flag, descriptions of several lines or with blanks around them (the blanks inside a
// candidate's line stay, as the scripts expect).
std::unique_ptr<Command> NewTree() {
  auto root = std::make_unique<Command>("zorv", "Root.", "Root.\nLong.");
  Command& files = root->AddCommand(std::make_unique<Command>("files", "File access tools.", "", ShowHelp));
  Command& read = files.AddCommand(std::make_unique<Command>("read", "Read a file.", "", ShowHelp));
  EXPECT_TRUE(read.flags().Add(FlagKind::kString, "path", "Path of the file (required)").ok());
  files.AddCommand(std::make_unique<Command>("write", "", "", ShowHelp));
  Command& kit = root->AddCommand(std::make_unique<Command>("kit", "  Schema shapes.  ", "", ShowHelp));
  Command& echo = kit.AddCommand(std::make_unique<Command>("echo", "Echo.\nSecond line.", "", ShowHelp));
  EXPECT_TRUE(echo.flags().Add(FlagKind::kBool, "force", "Force it").ok());
  EXPECT_TRUE(echo.flags().Add(FlagKind::kInt64, "max-results", "Maximum number\nof results").ok());
  EXPECT_TRUE(echo.flags().Add(FlagKind::kFloat64, "ratio", "").ok());
  EXPECT_TRUE(echo.flags().Add(FlagKind::kStringList, "tags", "Tags (comma-separated or repeated flag)").ok());
  EXPECT_TRUE(echo.flags().Add(FlagKind::kString, "name", "Match the `glob`").ok());
  root->AddCommand(std::make_unique<Command>("empty", "No tools.", "", ShowHelp));
  root->AddCommand(std::make_unique<Command>("loud", "Clear\x1b[2J\r the \u009b screen.", "", ShowHelp));
  return root;
}

struct Answer {
  std::string out;
  std::string err;
  bool ok;
};

Answer Ask(Command& root, const Args& args) {
  std::ostringstream out, err;
  Status status = Execute(root, args, out, err);
  return {out.str(), err.str(), status.ok()};
}

// One row of a completion table: the words after __complete (the last is the word being
// completed) and what zorv prints.
struct Case {
  Args words;
  std::string out;
};

void ExpectCompletion(Command& root, const Case& c) {
  Args args{"__complete"};
  args.insert(args.end(), c.words.begin(), c.words.end());
  Answer a = Ask(root, args);
  std::string where;
  for (const auto& w : c.words) where += "[" + w + "]";
  EXPECT_TRUE(a.ok) << where;
  EXPECT_EQ(a.out, c.out) << where;
}

TEST(Complete, CandidatesAndDirective) {
  const Case cases[] = {
      // Commands, sorted, with the built-in help; prefixes filter.
      {{""},
       "empty\tNo tools.\nfiles\tFile access tools.\nhelp\tHelp about any command\nkit\t  Schema shapes.\n"
       "loud\tClear\\x1b[2J\\r the \\u009b screen.\n:4\n"},
      {{"f"}, "files\tFile access tools.\n:4\n"},
      {{"x"}, ":4\n"},
      {{"files", ""}, "read\tRead a file.\nwrite\n:4\n"},
      {{"kit", "e"}, "echo\tEcho.\n:4\n"},
      {{"files", "read", ""}, ":4\n"},
      {{"files", "nosuch", ""}, ":4\n"},
      // Flags: first lines of their usage, raw; those given are left out, except lists.
      {{"kit", "echo", "-"},
       "--force\tForce it\n--help\thelp for echo\n-h\thelp for echo\n--max-results\tMaximum number\n--name\tMatch the "
       "`glob`\n--ratio\n--tags\tTags (comma-separated or repeated flag)\n:4\n"},
      {{"kit", "echo", "--force", "--tags", "a", "--name=x", "--"},
       "--help\thelp for echo\n--max-results\tMaximum number\n--ratio\n--tags\tTags (comma-separated or repeated "
       "flag)\n:4\n"},
      {{"kit", "echo", "--m"}, "--max-results\tMaximum number\n:4\n"},
      {{"files", "-"}, "--help\thelp for files\n-h\thelp for files\n:4\n"},
      {{"-"}, "--help\thelp for zorv\n-h\thelp for zorv\n:4\n"},
      // A flag's value: nothing, except true and false for a boolean given with "=".
      {{"kit", "echo", "--name", ""}, ":4\n"},
      {{"kit", "echo", "--max-results", "1"}, ":4\n"},
      {{"kit", "echo", "--name="}, ":4\n"},
      {{"kit", "echo", "--force="}, "true\nfalse\n:4\n"},
      {{"kit", "echo", "--force=f"}, "false\n:4\n"},
      {{"kit", "echo", "--force", ""}, ":4\n"},
      // A command word is no longer offered once a flag or a word was given.
      {{"files", "--help", ""}, ":4\n"},
      {{"files", "-h", "r"}, ":4\n"},
      {{"kit", "echo", "--name", "x", "-"},
       "--force\tForce it\n--help\thelp for echo\n-h\thelp for echo\n"
       "--max-results\tMaximum number\n--ratio\n--tags\tTags (comma-separated "
       "or repeated flag)\n:4\n"},
      // After "--", words are no flags.
      {{"kit", "echo", "--", "-"}, ":4\n"},
      // help takes a command path.
      {{"help", "e"}, "empty\tNo tools.\n:4\n"},
      {{"help", "k"}, "kit\t  Schema shapes.\n:4\n"},
      {{"help", "files", ""}, "read\tRead a file.\nwrite\n:4\n"},
      {{"help", "files", "read", ""}, ":4\n"},
      {{"help", "nosuch", ""}, ":4\n"},
      {{"help", "-"}, "--help\thelp for help\n-h\thelp for help\n:4\n"},
      // Failures: the error directive and nothing else.
      {{"nosuch", ""}, ":1\n"},
      {{"kit", "echo", "--bogus", ""}, ":1\n"},
      {{"kit", "echo", "--bogus="}, ":1\n"},
      {{"kit", "echo", "--max-results=x", ""}, ":1\n"},
      {{"kit", "echo", "--name"}, "--name\tMatch the `glob`\n:4\n"},  // being typed: a flag name
  };
  for (const Case& c : cases) ExpectCompletion(*NewTree(), c);
}

TEST(Complete, FlagChoices) {
  auto root = std::make_unique<Command>("zorv", "Root.");
  Command& pick = root->AddCommand(std::make_unique<Command>("pick", "Pick.", "", ShowHelp));
  auto color = pick.flags().Add(FlagKind::kString, "color", "Color", 'c');
  ASSERT_TRUE(color.ok());
  (*color)->set_choices({"red", "green", "dark blue", "tab\there"});
  auto sizes = pick.flags().Add(FlagKind::kStringList, "sizes", "Sizes");
  ASSERT_TRUE(sizes.ok());
  (*sizes)->set_choices({"s", "m", "x,l", "say \"hi\""});
  auto force = pick.flags().Add(FlagKind::kBool, "force", "Force");
  ASSERT_TRUE(force.ok());
  (*force)->set_choices({"yes"});
  ASSERT_TRUE(pick.flags().Add(FlagKind::kInt64, "count", "Count").ok());

  const Case cases[] = {
      // In the flag's order, filtered by what is typed, after "=", as the next word, by shorthand.
      {{"pick", "--color", ""}, "red\ngreen\ndark blue\n$'tab\\there'\n:4\n"},
      {{"pick", "--color=d"}, "dark blue\n:4\n"},
      {{"pick", "-c", "g"}, "green\n:4\n"},
      {{"pick", "-c=t"}, "$'tab\\there'\n:4\n"},
      {{"pick", "--color", "nosuch"}, ":4\n"},
      // A list's last item, the items before it kept; an item the list reader would split is quoted,
      // and found by what is typed of it with or without its opening quote.
      {{"pick", "--sizes="}, "s\nm\n\"x,l\"\n\"say \"\"hi\"\"\"\n:4\n"},
      {{"pick", "--sizes", "m,s"}, "m,s\nm,\"say \"\"hi\"\"\"\n:4\n"},
      {{"pick", "--sizes", "s,\"x"}, "s,\"x,l\"\n:4\n"},
      {{"pick", "--sizes", "\"x,l\",m"}, "\"x,l\",m\n:4\n"},
      // A boolean's values stay true and false; a flag without choices, or after "--", offers nothing.
      {{"pick", "--force="}, "true\nfalse\n:4\n"},
      {{"pick", "--count", ""}, ":4\n"},
      {{"pick", "--", "--color", ""}, ":4\n"},
      {{"pick", "--color", "red", ""}, ":4\n"},
  };
  for (const Case& c : cases) ExpectCompletion(*root, c);
}

TEST(Complete, NamesStayOneLineEach) {
  // A tab would end the name early, a line feed start another candidate: both are shown as
  // escapes, in the names of commands; descriptions keep their tabs and first line.
  Command root("zorv", "Root.");
  root.AddCommand(std::make_unique<Command>("tab\there", "A\tB", "", ShowHelp));
  root.AddCommand(std::make_unique<Command>("line\nfeed", "First.\nSecond.", "", ShowHelp));
  root.AddCommand(std::make_unique<Command>(":4", "Colon.", "", ShowHelp));
  Answer a = Ask(root, {"__complete", ""});
  EXPECT_EQ(a.out, ":4\tColon.\nhelp\tHelp about any command\nline\\nfeed\tFirst.\ntab\\there\tA\tB\n:4\n");
  a = Ask(root, {"__completeNoDesc", "t"});
  EXPECT_EQ(a.out, "tab\\there\n:4\n");
}

TEST(Complete, WithoutDescriptionsAndDirectiveNames) {
  auto root = NewTree();
  Answer a = Ask(*root, {"__completeNoDesc", "kit", "echo", "--t"});
  EXPECT_EQ(a.out, "--tags\n:4\n");
  EXPECT_EQ(a.err, "Completion ended with directive: ShellCompDirectiveNoFileComp\n");

  a = Ask(*root, {"__complete", "nosuch", "x"});
  EXPECT_EQ(a.out, ":1\n");
  EXPECT_EQ(a.err,
            "[Error] unable to find a command for arguments: [nosuch]\n"
            "Completion ended with directive: ShellCompDirectiveError\n");

  a = Ask(*root, {"__complete", "kit", "echo", "--bogus", ""});
  EXPECT_EQ(a.err,
            "[Error] Error while parsing flags from args [--bogus]: unknown flag: --bogus\n"
            "Completion ended with directive: ShellCompDirectiveError\n");
  a = Ask(*root, {"__complete", "kit", "echo", "--bogus="});
  EXPECT_EQ(a.err,
            "[Error] Subcommand 'echo' does not support flag 'bogus'\n"
            "Completion ended with directive: ShellCompDirectiveError\n");

  EXPECT_EQ(DirectiveNames(kCompDefault), "ShellCompDirectiveDefault");
  EXPECT_EQ(DirectiveNames(kCompNoSpace | kCompNoFileComp), "ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp");
  EXPECT_EQ(DirectiveNames(64), "ERROR: unexpected ShellCompDirective value: 64");
}

TEST(Complete, RequestWordAndOrdinaryRuns) {
  // Without a word to complete the request is an error of the command line.
  auto root = NewTree();
  Answer a = Ask(*root, {"__complete"});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err, "Error: requires at least 1 arg(s), only received 0\n");

  // The request word is the first command word at the root; elsewhere it is an ordinary word.
  EXPECT_EQ(CompletionRequest({"__complete", "x"}), 0u);
  EXPECT_EQ(CompletionRequest({"--x=1", "__completeNoDesc", "x"}), 1u);
  EXPECT_EQ(CompletionRequest({"-h", "__complete", "x"}), std::nullopt);
  EXPECT_EQ(CompletionRequest({"--", "__complete", "x"}), std::nullopt);
  EXPECT_EQ(CompletionRequest({"files", "__complete", "x"}), std::nullopt);
  EXPECT_EQ(CompletionRequest({"completion"}), std::nullopt);
  root = NewTree();
  a = Ask(*root, {"help", "__complete"});
  EXPECT_EQ(a.err.rfind("Unknown help topic [`__complete`]\n", 0), 0u) << a.err;
  root = NewTree();
  a = Ask(*root, {"__completes"});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.err, "Error: unknown command \"__completes\" for \"zorv\"\nRun 'zorv --help' for usage.\n");

  // A child of the program's own with that name wins.
  root = NewTree();
  root->AddCommand(std::make_unique<Command>("__complete", "Mine.", "", ShowHelp));
  a = Ask(*root, {"__complete", "x"});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.out, "Mine.\n\nUsage:\n  zorv __complete [flags]\n\nFlags:\n  -h, --help   help for __complete\n");
}

TEST(Complete, TreeWithoutChildrenOffersNothing) {
  Command root("zorv", "", "Root.");
  Answer a = Ask(root, {"__complete", ""});
  EXPECT_EQ(a.out, ":4\n");
  a = Ask(root, {"__complete", "files", ""});
  EXPECT_EQ(a.out, ":4\n");
}

}  // namespace
}  // namespace zorv::cli
