/*
 * Runs Execute on small in-memory command trees and compares what it writes to the two streams,
 * mostly as whole texts. NewRoot, AddServer and AddTool build a tree shaped like root, server,
 * tool; RunTree passes it the arguments and returns the success flag with both texts. Tool actions
 * print nothing but note their call in a Ran, which they reach through a raw pointer, so that
 * object has to outlive the runs. Execute changes the tree it is given by adding commands and
 * flags, so tests build their own tree, and many build one per case.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorv::cli {
namespace {

using Args = std::vector<std::string>;

// A long text of several paragraphs, printed as it stands.
constexpr const char* kRootLong =
    "zorv runs the tools of remote servers as commands:\n"
    "one command per server, and under it one per tool.\n"
    "\n"
    "Flags come from what each tool says it takes.\n"
    "\n"
    "Settings:\n"
    "  FIRST    where to look (default: here)\n"
    "  SECOND   what to show";

// Kept apart from the flags and the closing hint because the unknown-topic test expects a usage
// text without the Flags section. The root has no run action, hence no "zorv [flags]" line. The
// rows are sorted by name, and names are padded to 11 characters plus a blank: "files" gets 7
// blanks, "github" 6.
constexpr const char* kRootUsage =
    "Usage:\n"
    "  zorv [command]\n"
    "\n"
    "Available Commands:\n"
    "  files       File access tools.\n"
    "  github      Tools provided by the \"github\" MCP server\n"
    "  help        Help about any command\n";

constexpr const char* kRootHelpFlags =
    "\n"
    "Flags:\n"
    "  -h, --help   help for zorv\n";

constexpr const char* kRootUsageEnd = "\nUse \"zorv [command] --help\" for more information about a command.\n";

// The long text has no newline of its own at the end, so the first "\n" closes its last line and
// the second makes the blank line before "Usage:".
const std::string kRootHelp = std::string(kRootLong) + "\n\n" + kRootUsage + kRootHelpFlags + kRootUsageEnd;

// A server has both a run action and children, so its usage shows a [flags] and a [command] line.
// The built-in help command is added to the root alone and is therefore missing from this list.
constexpr const char* kFilesHelp =
    "File access tools.\n"
    "\n"
    "URL: http://localhost:8090/mcp/v1/files\n"
    "\n"
    "Usage:\n"
    "  zorv files [flags]\n"
    "  zorv files [command]\n"
    "\n"
    "Available Commands:\n"
    "  read        Read a file.\n"
    "  write       Write a file.\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for files\n"
    "\n"
    "Use \"zorv files [command] --help\" for more information about a command.\n";

// "--path string" is the longest entry and sets the column: descriptions start three blanks after
// it. A flag without a shorthand is indented by six blanks, which lines its name up with the one
// after "-h, ".
constexpr const char* kReadHelp =
    "Read a file.\n"
    "\n"
    "Usage:\n"
    "  zorv files read [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help          help for read\n"
    "      --path string   Path of the file (required)\n";

// What a tool command's run action saw.
struct Ran {
  // Stays 0 when a run ends in a help page or an error, which is how the tests tell that no tool
  // was started.
  int times = 0;
  Args args;
  std::string path;
};

// The short text should never turn up in the expected pages: the long one takes its place in help,
// and a root has no parent to list it.
std::unique_ptr<Command> NewRoot() { return std::make_unique<Command>("zorv", "Zorvex — invoke MCP tools", kRootLong); }

// The description serves twice, as the short text in the root's list and as the first paragraph of
// the long one. The action ignores its arguments, so leftover words such as in "files nosuch x"
// still lead to the help page. The returned reference belongs to the root and lives as long as it
// does.
Command& AddServer(Command& root, const std::string& name, const std::string& description) {
  std::string long_text = description + "\n\nURL: http://localhost:8090/mcp/v1/" + name;
  return root.AddCommand(std::make_unique<Command>(name, description, long_text, [](Command& self, const Args&) {
    self.PrintHelp();
    return Status::Ok();
  }));
}

// The action keeps the pointer and does not own the object, so `ran` must stay valid while the
// tree can run. Several tools may share one Ran; `times` then counts their calls together.
Command& AddTool(Command& server, const std::string& name, const std::string& description, Ran* ran) {
  return server.AddCommand(
      std::make_unique<Command>(name, description, description, [ran](Command& self, const Args& args) -> Status {
        ++ran->times;
        ran->args = args;
        // When the lookup fails, the path noted earlier is left alone, so the same action can
        // serve tools that declare no such flag.
        if (auto path = self.flags().Get<StringKind>("path"); path.ok()) ran->path = *path;
        return Status::Ok();
      }));
}

// zorv with the servers files (tools read and write) and github.
struct Tree {
  // Both tools get the address of this object's `ran`, which is already constructed when the body
  // runs. Don't move a Tree after building it: the actions would still point at the old `ran`. The
  // flag is checked with EXPECT because ASSERT macros return from the function, which a
  // constructor does not allow.
  Tree() {
    root = NewRoot();
    Command& files = AddServer(*root, "files", "File access tools.");
    Command& read = AddTool(files, "read", "Read a file.", &ran);
    EXPECT_TRUE(read.flags().Add(FlagKind::kString, "path", "Path of the file (required)").ok());
    AddTool(files, "write", "Write a file.", &ran);
    AddServer(*root, "github", "Tools provided by the \"github\" MCP server");
  }
  std::unique_ptr<Command> root;
  Ran ran;
};

struct Outcome {
  bool ok;
  std::string out;
  std::string err;
};

// The streams are local to the call, so a second run on the same tree starts with empty texts.
// They are read after Execute has returned.
Outcome RunTree(Command& root, const Args& args) {
  std::ostringstream out, err;
  Status status = Execute(root, args, out, err);
  return {status.ok(), out.str(), err.str()};
}

TEST(Execute, ShowsHelpPagesByteForByte) {
  struct Case {
    Args args;
    std::string want;
  };
  // In the case starting with --path, the root has no such flag and so passes over "x" as its
  // value; "files" and "read" are then the command words, and --path, x and -h are left for read
  // to parse. An unknown word under files is no error, unlike one at the root: it becomes a
  // positional argument.
  const Case cases[] = {
      {{}, kRootHelp},
      {{"--help"}, kRootHelp},
      {{"-h"}, kRootHelp},
      {{"help"}, kRootHelp},
      {{"-h", "files"}, kRootHelp},  // -h passes over the word after it at the root
      {{"--", "files"}, kRootHelp},  // -- ends the command words
      {{"files"}, kFilesHelp},
      {{"files", "nosuch", "x"}, kFilesHelp},
      {{"files", "-h"}, kFilesHelp},
      {{"help", "files"}, kFilesHelp},
      {{"help", "files", "nosuch"}, kFilesHelp},
      {{"files", "read", "--help"}, kReadHelp},
      {{"files", "read", "-h", "--path=x"}, kReadHelp},
      {{"--path", "x", "files", "read", "-h"}, kReadHelp},
      {{"help", "files", "read"}, kReadHelp},
  };
  // A new tree per case keeps flags declared or set by one run out of the next, and starts the
  // call count at zero.
  for (const Case& c : cases) {
    Tree tree;
    Outcome got = RunTree(*tree.root, c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_TRUE(got.ok) << label;
    EXPECT_EQ(got.out, c.want) << label;
    EXPECT_EQ(got.err, "") << label;
    EXPECT_EQ(tree.ran.times, 0) << label;
  }
}

TEST(Execute, ReportsErrorsOnStandardErrorOnly) {
  struct Case {
    Args args;
    std::string want;
  };
  // Flags are parsed to the end before help is considered, so "-h --bogus" reports the unknown
  // flag instead of showing the page. The help command parses its own flags too, which is why
  // "--all" fails there. Only an unknown command is followed by the "Run ..." hint.
  const Case cases[] = {
      {{"fils"},
       "Error: unknown command \"fils\" for \"zorv\"\n\nDid you mean this?\n\tfiles\n\nRun 'zorv --help' for usage.\n"},
      // files is the value of --output, so search is the first command word.
      {{"--output", "files", "search"},
       "Error: unknown command \"search\" for \"zorv\"\nRun 'zorv --help' for usage.\n"},
      {{"completion"}, "Error: unknown command \"completion\" for \"zorv\"\nRun 'zorv --help' for usage.\n"},
      // The completion request word answers in its own protocol; without a word to complete it fails.
      {{"__complete"}, "Error: requires at least 1 arg(s), only received 0\n"},
      {{"Files"},
       "Error: unknown command \"Files\" for \"zorv\"\n\nDid you mean this?\n\tfiles\n\nRun 'zorv --help' for "
       "usage.\n"},
      {{"--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"files", "read", "--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"files", "read", "-h", "--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"files", "read", "--path"}, "Error: flag needs an argument: --path\n"},
      {{"files", "read", "---path"}, "Error: bad flag syntax: ---path\n"},
      {{"files", "read", "-1"}, "Error: unknown shorthand flag: '1' in -1\n"},
      {{"help", "--all", "files"}, "Error: unknown flag: --all\n"},
  };
  for (const Case& c : cases) {
    Tree tree;
    Outcome got = RunTree(*tree.root, c.args);
    EXPECT_FALSE(got.ok) << c.args[0];
    EXPECT_EQ(got.err, c.want) << c.args[0];
    EXPECT_EQ(got.out, "") << c.args[0];
    EXPECT_EQ(tree.ran.times, 0) << c.args[0];
  }
}

TEST(Execute, UnknownHelpTopicPrintsTheRootUsageAndSucceeds) {
  struct Case {
    Args args;
    std::string topic;
  };
  // The topic line repeats the words after help, even those that name a command, such as "files"
  // in the second case. Words stand in back quotes; one that itself contains a back quote gets
  // double quotes, while a tab is printed as it is.
  const Case cases[] = {
      {{"help", "nosuch"}, "[`nosuch`]"},
      {{"help", "nosuch", "files"}, "[`nosuch` `files`]"},
      {{"help", "a`b", "x\ty"}, "[\"a`b\" `x\ty`]"},
  };
  for (const Case& c : cases) {
    Tree tree;
    Outcome got = RunTree(*tree.root, c.args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, "");
    // The root did not run, so it has no help flag and its usage no Flags section.
    EXPECT_EQ(got.err, "Unknown help topic " + c.topic + "\n" + kRootUsage + kRootUsageEnd);
  }
}

TEST(Execute, RunsTheFoundCommandWithItsPositionalArguments) {
  struct Case {
    Args args;
    std::string path;
    Args positional;
  };
  // In the first case --path takes the next word even though it looks like a flag, so the path is
  // "--verbose". Positional words may stand between flags; "--" itself is dropped and "-x" after
  // it is positional. In the second, read is left with "--path read --path=x", and the later value
  // wins.
  const Case cases[] = {
      {{"files", "read", "extra", "--path", "--verbose", "more", "--", "-x"}, "--verbose", {"extra", "more", "-x"}},
      // Under files, the first "read" is the value of --path; the lookup takes away the second.
      {{"--path", "read", "--path=x", "files", "read"}, "x", {}},
  };
  for (const Case& c : cases) {
    Tree tree;
    Outcome got = RunTree(*tree.root, c.args);
    EXPECT_TRUE(got.ok) << got.err;
    EXPECT_EQ(got.out + got.err, "");
    EXPECT_EQ(tree.ran.times, 1);
    EXPECT_EQ(tree.ran.path, c.path);
    EXPECT_EQ(tree.ran.args, c.positional);
  }
}

// An action's error gets the "Error: " prefix and nothing else: neither the usage text nor the
// hint that follows an unknown command.
TEST(Execute, PrintsTheRunActionsErrorWithoutUsage) {
  auto root = NewRoot();
  Command& files = AddServer(*root, "files", "File access tools.");
  files.AddCommand(std::make_unique<Command>("read", "Read a file.", "", [](Command&, const Args&) -> Status {
    return Error("missing required flags: --path");
  }));
  Outcome got = RunTree(*root, {"files", "read"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.err, "Error: missing required flags: --path\n");
  EXPECT_EQ(got.out, "");
}

// With neither an action nor children there is no usage text, so the page ends after the
// description and its blank line. Words are not looked up as commands here, which makes even
// "help" an ordinary argument, but flags are still parsed and an unknown one fails.
TEST(Execute, ARootWithoutChildrenShowsOnlyItsDescription) {
  for (const Args& args : {Args{}, Args{"--help"}, Args{"anything", "else"}, Args{"help"}}) {
    auto root = NewRoot();
    Outcome got = RunTree(*root, args);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.out, std::string(kRootLong) + "\n\n");
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(root->children().empty());  // no built-in help command either
  }
  auto root = NewRoot();
  Outcome got = RunTree(*root, {"--bogus"});
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.err, "Error: unknown flag: --bogus\n");
}

// Both commands end up among the root's children. The lookup takes the program's own, which was
// added first, and the list shows both, with equal names kept in the order they were added.
TEST(Execute, AChildNamedHelpComesBeforeTheBuiltInOne) {
  auto root = NewRoot();
  AddServer(*root, "help", "Tools provided by the \"help\" MCP server");
  AddServer(*root, "files", "File access tools.");
  Outcome got = RunTree(*root, {"help"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out,
            "Tools provided by the \"help\" MCP server\n"
            "\n"
            "URL: http://localhost:8090/mcp/v1/help\n"
            "\n"
            "Usage:\n"
            "  zorv help [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n");

  auto again = NewRoot();
  AddServer(*again, "help", "Tools provided by the \"help\" MCP server");
  got = RunTree(*again, {});
  EXPECT_NE(got.out.find("Available Commands:\n"
                         "  help        Tools provided by the \"help\" MCP server\n"
                         "  help        Help about any command\n"),
            std::string::npos)
      << got.out;
}

TEST(Execute, SuggestsByEditDistanceOrPrefixInInsertionOrder) {
  auto root = NewRoot();
  for (const char* name : {"gitlab", "github", "files", "gist"}) AddServer(*root, name, "x");
  struct Case {
    const char* typed;
    const char* suggested;
  };
  // A name is suggested when it starts with the typed word or is at most two edits away, ignoring
  // case. "gitxubb" becomes github by one substitution and one deletion, but needs three edits to
  // reach gitlab. "git" finds gist by one insertion and the other two as a prefix. The order is
  // that of adding, not the sorted one of the help page.
  const Case cases[] = {
      {"git", "\tgitlab\n\tgithub\n\tgist\n"},
      {"GITHUB", "\tgitlab\n\tgithub\n"},  // gitlab is two substitutions away
      {"gitxubb", "\tgithub\n"},
      {"fi", "\tfiles\n"},
      {"ilesx", "\tfiles\n"},
      {"h", ""},  // the built-in help command is never suggested
      {"zzzzzz", ""},
  };
  for (const Case& c : cases) {
    Outcome got = RunTree(*root, {c.typed});
    std::string want = "Error: unknown command \"" + std::string(c.typed) + "\" for \"zorv\"\n";
    // Without suggestions the whole "Did you mean this?" block is left out, including its blank
    // lines.
    if (*c.suggested != '\0') want += "\nDid you mean this?\n" + std::string(c.suggested) + "\n";
    want += "Run 'zorv --help' for usage.\n";
    EXPECT_EQ(got.err, want);
  }
}

// Flags are listed by name, not in the order added here. The longest entry, "--max-results int",
// puts descriptions at column 26, and later lines of a description are indented to it, so a final
// newline leaves a line of 26 blanks. A back-quoted word replaces the type name and loses its
// quotes; an empty pair just disappears, leaving two blanks in "Be  quiet".
TEST(HelpText, AlignsFlagsAndTakesValueNamesFromBackQuotes) {
  auto root = NewRoot();
  Command& files = AddServer(*root, "files", "File access tools.");
  Ran ran;
  Command& find = AddTool(files, "find", "", &ran);
  ASSERT_TRUE(find.flags().Add(FlagKind::kString, "pattern", "Match the `glob` pattern").ok());
  ASSERT_TRUE(find.flags().Add(FlagKind::kInt64, "max-results", "Maximum number of results (required)").ok());
  ASSERT_TRUE(find.flags().Add(FlagKind::kStringList, "tags", "tags value (comma-separated or repeated flag)").ok());
  ASSERT_TRUE(find.flags().Add(FlagKind::kBool, "force", "Force it").ok());
  ASSERT_TRUE(find.flags().Add(FlagKind::kFloat64, "ratio", "Line one\nLine two  \n").ok());
  ASSERT_TRUE(find.flags().Add(FlagKind::kBool, "quiet", "Be `` quiet").ok());
  Outcome got = RunTree(*root, {"files", "find", "--help"});
  EXPECT_TRUE(got.ok);
  // No description: the help starts at the usage.
  EXPECT_EQ(got.out,
            "Usage:\n"
            "  zorv files find [flags]\n"
            "\n"
            "Flags:\n"
            "      --force             Force it\n"
            "  -h, --help              help for find\n"
            "      --max-results int   Maximum number of results (required)\n"
            "      --pattern glob      Match the glob pattern\n"
            "      --quiet             Be  quiet\n"
            "      --ratio float       Line one\n"
            "                          Line two  \n"
            "                          \n"
            "      --tags strings      tags value (comma-separated or repeated flag)\n");
}

// The first name is five characters but six bytes in UTF-8. Padded to the 18 characters of the
// longest name plus one blank, it is followed by 14 blanks; counting bytes would give 13 and shift
// the column.
TEST(HelpText, PadsCommandNamesByCharactersToTheLongestName) {
  auto root = NewRoot();
  AddServer(*root, "\xc3\xa4rger", "umlaut");
  AddServer(*root, "a-rather-long-name", "long");
  Outcome got = RunTree(*root, {});
  EXPECT_NE(got.out.find("Available Commands:\n"
                         "  a-rather-long-name long\n"
                         "  help               Help about any command\n"
                         "  \xc3\xa4rger              umlaut\n"),
            std::string::npos)
      << got.out;
}

// The built-in flag is not added when the command already has one named "help", so the page shows
// the program's text and no "-h". A help flag that is not boolean cannot be read as a yes or no,
// and the run ends with two lines on the error stream before the action is called.
TEST(Execute, AProgramsOwnHelpFlagTakesThePlaceOfTheBuiltInOne) {
  {  // boolean, without shorthand: --help and -h still show help
    auto root = NewRoot();
    Command& files = AddServer(*root, "files", "File access tools.");
    Ran ran;
    Command& tool = AddTool(files, "t", "T.", &ran);
    ASSERT_TRUE(tool.flags().Add(FlagKind::kBool, "help", "Ask for help").ok());
    for (const Args& args : {Args{"files", "t", "--help"}, Args{"files", "t", "-h"}}) {
      Outcome got = RunTree(*root, args);
      EXPECT_TRUE(got.ok);
      EXPECT_EQ(got.out, "T.\n\nUsage:\n  zorv files t [flags]\n\nFlags:\n      --help   Ask for help\n");
    }
    EXPECT_EQ(ran.times, 0);
  }
  {  // any other kind: the command cannot run
    auto root = NewRoot();
    Command& files = AddServer(*root, "files", "File access tools.");
    Ran ran;
    Command& tool = AddTool(files, "t", "T.", &ran);
    ASSERT_TRUE(tool.flags().Add(FlagKind::kString, "help", "Topic").ok());
    Outcome got = RunTree(*root, {"files", "t", "--help", "x"});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.err,
              "\"help\" flag declared as non-bool. Please correct your code\n"
              "Error: trying to get bool value of flag of type string\n");
    EXPECT_EQ(ran.times, 0);
  }
}

// The built-in command has a page like the others. Its usage line keeps the whole use text, "help
// [command]", and adds "[flags]" after it.
TEST(Execute, HelpOfTheHelpCommand) {
  Tree tree;
  Outcome got = RunTree(*tree.root, {"help", "help"});
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.out,
            "Help provides help for any command in the application.\n"
            "Simply type zorv help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  zorv help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n");
}

// The second run has to find the help command and help flag of the first and not add them again.
// The three children are files, github and the one built-in help.
TEST(Execute, CanRunTheSameTreeTwice) {
  Tree tree;
  EXPECT_EQ(RunTree(*tree.root, {}).out, kRootHelp);
  EXPECT_EQ(RunTree(*tree.root, {}).out, kRootHelp);
  EXPECT_EQ(tree.root->children().size(), 3u);
}

}  // namespace
}  // namespace zorv::cli
