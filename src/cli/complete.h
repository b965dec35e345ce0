// Shell completion for a command tree, in the protocol of the cobra library's completion scripts:
// the shell runs `PROGRAM __complete WORDS... PARTIAL` (or `__completeNoDesc`) and reads one
// candidate a line ("candidate<TAB>description", bare without descriptions), then ":N", where N
// is a set of directives telling the shell what to do with them. The directive's names go to
// standard error, which the scripts ignore.
//
// Candidates: the children of the command that the words select (with the built-in `help`),
// the command's flags when the partial word starts with "-" (without those already given,
// except lists), the words the `help` command takes, true/false for a boolean flag given
// as --flag=, and the choices a flag lists (Flag::choices) for its value, given as --flag=VALUE,
// --flag VALUE or -x VALUE (for a list flag, for its last item). Commands of this tree take no
// file names, so files are never offered. Each candidate stays one line: names come out with their
// control characters shown (a tab as \t, a line feed as \n); a value that holds one, or is empty,
// comes out as the ANSI-C quoted word $'...' that the scripts decode, so the line gets the value
// itself.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::cli {

class Command;

inline constexpr std::string_view kCompleteRequest = "__complete";
inline constexpr std::string_view kCompleteNoDescRequest = "__completeNoDesc";

// Bits of the directive line.
enum CompletionDirective : unsigned {
  kCompDefault = 0,
  kCompError = 1,       // something failed: the shell offers nothing
  kCompNoSpace = 2,     // no blank after the completed word
  kCompNoFileComp = 4,  // offer no file names when there are no candidates
  kCompFilterFileExt = 8,
  kCompFilterDirs = 16,
  kCompKeepOrder = 32,
};

// "ShellCompDirectiveError, ShellCompDirectiveNoFileComp", as the directive's bits name it.
std::string DirectiveNames(unsigned directive);

// The position of a request word in `args`: the first command word at the root (where no flag is
// declared yet) when it is `__complete` or `__completeNoDesc`.
std::optional<std::size_t> CompletionRequest(const std::vector<std::string>& args);

// Answers the request at `args[request]`: the other words of `args` are the command line, the
// last of them the word being completed. Writes the candidates and the directive to `out`, the
// directive's names (and what went wrong, as "[Error] ...") to `err`. Fails only when there is
// no word to complete ("requires at least 1 arg(s), only received 0"), without printing.
Status Complete(Command& root, const std::vector<std::string>& args, std::size_t request, std::ostream& out,
                std::ostream& err);

// The answer to a request that failed before any tree could be asked: no candidates, the error
// directive, and `reason` on `err`.
void CompletionFailed(const std::string& reason, std::ostream& out, std::ostream& err);

}  // namespace zorv::cli
