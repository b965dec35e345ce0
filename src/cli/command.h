// A tree of commands described as data, and the executor that picks a command from the
// arguments, parses its flags and runs it, printing help, usage and errors. Behaviour and texts
// follow the cobra library, whose conventions users of zorv see: the built-in `help` command
// and -h/--help flag, "Did you mean this?" suggestions, generated help pages.
//
// Not offered: aliases, examples, persistent or hidden flags, argument validators, versions,
// command groups, the `completion` command (an ordinary word here), usage after errors. The
// hidden request words of shell completion (`__complete`, complete.h) are answered.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace zorv::cli {

class Command;

// A command's action: the command (with its parsed flags) and its positional arguments.
using RunAction = std::function<Status(Command& command, const std::vector<std::string>& args)>;

class Command {
 public:
  explicit Command(std::string use, std::string short_description = {}, std::string long_description = {},
                   RunAction run = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The use text; its first blank-separated word is the command's name ("help [command]").
  std::string use;
  // One line, shown in the parent's list of commands.
  std::string short_description;
  // Shown at the top of the command's help; the short description stands in when empty.
  std::string long_description;
  // Empty: the command only shows its help.
  RunAction run;
  // When set, declares the command's flags the first time Execute reaches the command, to run
  // it or show its help, and is then cleared: a tree of many commands, of which a run uses one,
  // declares the flags of that one only. Until then the command shows no flags. An error ends the
  // run with it, as the command's own error.
  std::function<Status(Command&)> declare_flags;

  FlagSet& flags() { return flags_; }
  const FlagSet& flags() const { return flags_; }

  // Appends a child (children keep the order they were added in) and returns it.
  Command& AddCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }
  Command* parent() const { return parent_; }
  Command& Root();
  const Command& Root() const;

  std::string_view Name() const;
  // The names from the root down, separated by blanks ("zorv files read").
  std::string Path() const;

  bool Runnable() const { return static_cast<bool>(run); }
  // Has a run action or an available child, and is not the built-in help command.
  bool IsAvailable() const;
  bool HasAvailableChildren() const;
  // True for the `help` command that Execute adds.
  bool IsBuiltinHelp() const { return builtin_help_; }

  // Declares the -h/--help flag ("help for NAME") unless a flag named "help" exists.
  void AddHelpFlag();

  // Where this tree writes while Execute runs (standard output and error otherwise).
  std::ostream& Out() const;
  std::ostream& Err() const;

  // Writes the help page to Out(); for run actions that just show help.
  void PrintHelp() const;

 private:
  friend Status Execute(Command&, const std::vector<std::string>&, std::ostream&, std::ostream&);

  FlagSet flags_;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  bool builtin_help_ = false;
  std::ostream* out_ = nullptr;  // set on the root while it runs
  std::ostream* err_ = nullptr;
};

// The help page: description (long, else short, trailing space trimmed, then a blank line) and,
// for a command with a run action or children, the usage text. Written as it is made: the page
// of a command with many children can be far larger than anything the program holds.
void WriteHelp(const Command& command, std::ostream& out);

// The usage text: "Usage:" lines, available commands, flags and the closing hint.
void WriteUsage(const Command& command, std::ostream& out);

// The position in `args` of the first word that can name a child of `command`, if any: flags,
// the separate values of its non-boolean flags and everything after "--" are passed over.
std::optional<std::size_t> FirstCommandWord(const std::vector<std::string>& args, const Command& command);

// The command that `args` select, walking down from the root along their command words, and the
// arguments left for it (flags and positional words).
struct Found {
  Command* command;
  std::vector<std::string> args;
};
// Fails with "unknown command ..." (and suggestions) when a word at the root names no child (an
// error IsUnknownCommand tells), or with the error of declaring the flags of a command on the way
// (Command::declare_flags).
Result<Found> FindCommand(Command& root, const std::vector<std::string>& args);
// Whether `error` is FindCommand's "unknown command ...".
bool IsUnknownCommand(const Error& error);

// Runs the tree rooted at `root` on `args` (the words after the program name): adds the
// built-in `help` command when the root has children, finds the command, declares its help
// flag, parses its flags and runs it, or shows its help. Help goes to `out`; errors go to `err`
// as "Error: TEXT" (plus "Run 'PATH --help' for usage." after an unknown command).
// A completion request (complete.h) is answered instead when no child claims its word.
// Returns success, or the error, which has then already been printed, unless it reports a run
// action stopped by the user (base::InterruptedError): that is no failure to tell the user of.
Status Execute(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zorv::cli
