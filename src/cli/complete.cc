#include "cli/complete.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "cli/command.h"
#include "text/unicode.h"
#include "text/visible.h"

namespace zorv::cli {

namespace {

struct Answer {
  std::vector<std::string> candidates;  // "name\tdescription" or "name"
  unsigned directive = kCompNoFileComp;
};

// A candidate's name or value as its line carries it: a tab would end it early and a line feed
// would start another candidate, so both are written as \t and \n, the way other control
// characters are shown (Visible below). The shells then insert that visible form, quoted, so a
// command line completed from it names no server or tool at all rather than a part of one.
std::string Word(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Candidate(std::string_view name, std::string_view description) {
  std::string out = Word(name);
  out += '\t';
  out += description;
  return out;
}

// A value as one field of a comma-separated list: quoted when the list reader would split or
// unquote it.
std::string ListField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The offset in a list flag's value where the item being typed starts: after the last comma that
// is outside a quoted field.
std::size_t LastItem(std::string_view value) {
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') {
      quoted = !quoted;
    } else if (value[i] == ',' && !quoted) {
      start = i + 1;
    }
  }
  return start;
}

// The values a flag lists for completion that the typed value can become, in the flag's order.
// For a list flag, the last item is completed and the items before it are kept in front.
void AddChoices(const Flag& flag, std::string_view partial, Answer& answer) {
  std::size_t item = 0;
  if (flag.appends()) item = LastItem(partial);
  const std::string_view head = partial.substr(0, item);
  for (const std::string& choice : flag.choices()) {
    const std::string field = flag.appends() ? ListField(choice) : choice;
    if (field.starts_with(partial.substr(item))) answer.candidates.push_back(Word(std::string(head) + field));
  }
}

// Go's fmt rendering of a list of words, as error texts show it: "[a b c]".
std::string WordList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  return out + "]";
}

// A flag given as "--name" (or "-x") with at least one letter of name.
bool IsFlagWord(std::string_view word) {
  return (word.size() >= 3 && word.starts_with("--")) || (word.size() >= 2 && word[0] == '-' && word[1] != '-');
}

bool Repeatable(const Flag& flag) { return flag.appends(); }

// A one-letter name is a shorthand first (-x=, and --x= alike), then a long name.
Flag* FindFlag(Command& command, std::string_view name) {
  if (name.size() == 1) {
    if (Flag* flag = command.flags().LookupShorthand(name[0])) return flag;
  }
  return command.flags().Lookup(name);
}

// The children of `command` that completion offers, sorted by name, with the built-in help.
void AddChildren(const Command& command, std::string_view partial, Answer& answer) {
  std::vector<const Command*> children;
  for (const auto& child : command.children()) {
    if (child->IsAvailable() || child->IsBuiltinHelp()) children.push_back(child.get());
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  for (const Command* child : children) {
    if (child->Name().starts_with(partial))
      answer.candidates.push_back(Candidate(child->Name(), child->short_description));
  }
}

// Is the word being completed a flag's value? Then the flag, with the words before it and the
// partial value. "--name=partial" and "-x=partial" carry the flag in the word itself; otherwise a
// previous "--name" or "-x" without "=" that takes a value does.
struct FlagValue {
  Flag* flag = nullptr;
  std::vector<std::string> args;
  std::string partial;
  std::optional<Error> error;
};

FlagValue CheckFlagValue(Command& command, const std::vector<std::string>& args, const std::string& partial) {
  FlagValue out{nullptr, args, partial, std::nullopt};
  std::string name;
  bool with_equal = false;
  if (!partial.empty() && partial[0] == '-') {
    std::size_t eq = partial.find('=');
    if (eq == std::string::npos) return out;  // a flag's name is being completed
    name = partial.starts_with("--") ? partial.substr(2, eq - 2) : partial.substr(eq - 1, 1);
    out.partial = partial.substr(eq + 1);
    with_equal = true;
  } else if (!args.empty() && IsFlagWord(args.back()) && args.back().find('=') == std::string::npos) {
    const std::string& previous = args.back();
    name = previous.starts_with("--") ? previous.substr(2) : previous.substr(previous.size() - 1);
    out.args.pop_back();
  }
  if (name.empty()) return out;

  out.flag = FindFlag(command, name);
  if (out.flag == nullptr) {
    out.args = args;
    out.partial = partial;
    out.error = Error("Subcommand '" + std::string(command.Name()) + "' does not support flag '" + name + "'");
    return out;
  }
  // "--flag word" with a flag that stands alone (a boolean): the word is no value of it.
  if (!with_equal && !out.flag->no_opt_value().empty()) {
    out.flag = nullptr;
    out.args = args;
  }
  return out;
}

Result<Answer> Candidates(Command& root, const std::vector<std::string>& args, const std::string& partial) {
  auto found = FindCommand(root, args);
  if (!found.ok() && !IsUnknownCommand(found.error())) return found.error();
  if (!found.ok()) return Error("unable to find a command for arguments: " + WordList(args));
  Command& command = *found->command;
  FlagSet& flags = command.flags();
  command.AddHelpFlag();

  FlagValue value = CheckFlagValue(command, found->args, partial);

  // After "--" every word is positional: no flag is completed. An extra "--" at the end then
  // counts as one more positional word.
  std::vector<std::string> probe = value.args;
  probe.emplace_back("--");
  (void)flags.Parse(probe);
  const std::size_t probed = flags.args().size();
  Status parsed = flags.Parse(value.args);
  if (!parsed.ok()) {
    return Error("Error while parsing flags from args " + WordList(value.args) + ": " + parsed.error().text());
  }
  const bool flags_allowed = probed <= flags.args().size();
  if (value.error && flags_allowed) return *value.error;

  // Help was asked for: nothing more to type. (A tool's own --help of another kind is no help.)
  const Flag* help = flags.Lookup("help");
  if (help != nullptr && help->changed() && flags.Get<BoolKind>("help").ok()) return Answer{};

  Answer answer;
  if (value.flag == nullptr && flags_allowed && partial.starts_with("-") && partial.find('=') == std::string::npos) {
    for (const Flag* flag : flags.Sorted()) {
      if (flag->changed() && !Repeatable(*flag)) continue;
      const std::string long_name = "--" + flag->name();
      if (long_name.starts_with(partial)) answer.candidates.push_back(Candidate(long_name, flag->usage()));
      if (flag->shorthand() != '\0') {
        const std::string short_name = std::string("-") + flag->shorthand();
        if (short_name.starts_with(partial)) answer.candidates.push_back(Candidate(short_name, flag->usage()));
      }
    }
    return answer;
  }

  if (value.flag != nullptr) {
    if (flags_allowed && !value.flag->words().empty()) {
      for (std::string_view word : value.flag->words()) {
        if (word.starts_with(value.partial)) answer.candidates.emplace_back(word);
      }
    } else if (flags_allowed) {
      AddChoices(*value.flag, value.partial, answer);
    }
    return answer;
  }

  const std::vector<std::string>& positional = flags.args();
  const std::vector<const Flag*> all = flags.Sorted();
  const bool flag_given = std::any_of(all.begin(), all.end(), [](const Flag* flag) { return flag->changed(); });
  if (positional.empty() && !flag_given) AddChildren(command, partial, answer);
  // `help` takes a command path: the children of the command its words name so far.
  if (command.IsBuiltinHelp()) {
    auto topic = FindCommand(root, positional);
    if (topic.ok()) AddChildren(*topic->command, partial, answer);
  }
  return answer;
}

// Names and descriptions come from peers, and the shell shows them on the terminal: control
// characters are written visibly ("\x1b"), so the terminal obeys none of them.
std::string Visible(std::string_view line) {
  std::ostringstream out;
  {
    text::VisibleControlsBuf buffer(out.rdbuf());
    std::ostream visible(&buffer);
    visible << line;
  }
  return out.str();
}

void WriteDirective(unsigned directive, std::ostream& out, std::ostream& err) {
  out << ':' << directive << '\n';
  err << "Completion ended with directive: " << DirectiveNames(directive) << '\n';
}

}  // namespace

std::string DirectiveNames(unsigned directive) {
  static constexpr std::string_view kNames[] = {
      "ShellCompDirectiveError",         "ShellCompDirectiveNoSpace",    "ShellCompDirectiveNoFileComp",
      "ShellCompDirectiveFilterFileExt", "ShellCompDirectiveFilterDirs", "ShellCompDirectiveKeepOrder",
  };
  constexpr unsigned kLimit = 1u << std::size(kNames);
  if (directive >= kLimit) return "ERROR: unexpected ShellCompDirective value: " + std::to_string(directive);
  std::string out;
  for (std::size_t bit = 0; bit < std::size(kNames); ++bit) {
    if ((directive & (1u << bit)) == 0) continue;
    if (!out.empty()) out += ", ";
    out += kNames[bit];
  }
  return out.empty() ? "ShellCompDirectiveDefault" : out;
}

std::optional<std::size_t> CompletionRequest(const std::vector<std::string>& args) {
  static const Command kBare("");
  auto word = FirstCommandWord(args, kBare);
  if (word && (args[*word] == kCompleteRequest || args[*word] == kCompleteNoDescRequest)) return word;
  return std::nullopt;
}

Status Complete(Command& root, const std::vector<std::string>& args, std::size_t request, std::ostream& out,
                std::ostream& err) {
  const bool descriptions = args[request] == kCompleteRequest;
  std::vector<std::string> words = args;
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(request));
  if (words.empty()) return Error("requires at least 1 arg(s), only received 0");

  const std::string partial = words.back();
  words.pop_back();
  auto answer = Candidates(root, words, partial);
  if (!answer.ok()) {
    CompletionFailed(answer.error().text(), out, err);
    return Status::Ok();
  }
  std::string lines;
  for (const std::string& candidate : answer->candidates) {
    std::string_view line = candidate;
    if (!descriptions) line = line.substr(0, line.find('\t'));
    // One line per candidate: a description's further lines would read as candidates.
    line = text::TrimSpace(line.substr(0, line.find('\n')));
    lines += Visible(line);
    lines += '\n';
  }
  out << lines;
  WriteDirective(answer->directive, out, err);
  return Status::Ok();
}

void CompletionFailed(const std::string& reason, std::ostream& out, std::ostream& err) {
  err << "[Error] " << reason << '\n';
  WriteDirective(kCompError, out, err);
}

}  // namespace zorv::cli
