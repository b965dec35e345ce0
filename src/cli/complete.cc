#include "cli/complete.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "cli/command.h"
#include "cli/values.h"
#include "text/unicode.h"
#include "text/visible.h"

namespace zorv::cli {

namespace {

struct Answer {
  std::vector<std::string> candidates;  // "name\tdescription" or "name"
  unsigned directive = kCompNoFileComp;
};

// Whether a C1 control (U+0080 to U+009F, two bytes in UTF-8) starts at `value[i]`.
bool C1At(std::string_view value, std::size_t i) {
  return static_cast<unsigned char>(value[i]) == 0xc2 && i + 1 < value.size() &&
         (static_cast<unsigned char>(value[i + 1]) & 0xe0) == 0x80;
}

// Whether a value can go on a candidate's line as it is: a line feed would start another
// candidate, a tab would end this one early, and the other control characters would be shown as
// escapes (Visible below) that nothing tells apart from the same text typed literally. The empty
// value would be an empty line, and one starting with $' would read as quoted.
bool Plain(std::string_view value) {
  if (value.empty() || value.starts_with("$'")) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x20 || b == 0x7f || C1At(value, i)) return false;
  }
  return true;
}

// A candidate that cannot go on its line as it is goes as the shells' ANSI-C quoted word $'...',
// which the completion scripts decode (bash and zsh by their own $'...' rules, fish by
// `string unescape`) before they quote it for their line. Only the escapes all three read alike:
// \\ \' \" \t \n \r \e and \xHH, two digits always, byte by byte.
std::string Quoted(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "$'";
  out.reserve(value.size() + 3);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    const bool c1 = C1At(value, i);
    switch (b) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x1b: out += "\\e"; break;
      default:
        if (b < 0x20 || b == 0x7f || c1) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 0xf];
          if (c1) {
            const auto next = static_cast<unsigned char>(value[++i]);
            out += "\\x";
            out += kHex[next >> 4];
            out += kHex[next & 0xf];
          }
        } else {
          out += static_cast<char>(b);
        }
    }
  }
  return out + "'";
}

// A name as its candidate's line carries it: a tab or a line feed is written as \t or \n, the way
// other control characters are shown (Visible below), and the shells insert that visible form, so a
// command line completed from it names no server or tool at all rather than a part of one. A name
// that reads as a quoted word is quoted itself, so the scripts decode it to the same visible form.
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
  return out.starts_with("$'") ? Quoted(out) : out;
}

std::string Candidate(std::string_view name, std::string_view description) {
  std::string out = Word(name);
  out += '\t';
  out += description;
  return out;
}

// A value as one item of a comma-separated list, as typed so that the list reader reads it back
// as exactly this value: as it is when it can be, else as a quoted field; nothing when neither
// (a carriage return before a line feed is read as the line feed alone, for one).
std::optional<std::string> ListField(const std::string& value) {
  auto reads_back = [&value](const std::string& field) {
    auto items = ReadCSVRecord(field);
    return items.ok() && items->size() == 1 && (*items)[0] == value;
  };
  if (reads_back(value)) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  if (reads_back(quoted)) return quoted;
  return std::nullopt;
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

// The values a flag lists for completion that the typed value can become, in the flag's order,
// each once. For a list flag, the last item is completed and the items before it are kept in
// front; an item typed without its opening quote finds the values that need one too, quoted.
// A value holding a NUL cannot be passed in an argument, so it is not offered.
void AddChoices(const Flag& flag, std::string_view partial, Answer& answer) {
  std::size_t item = 0;
  if (flag.appends()) item = LastItem(partial);
  const std::string_view head = partial.substr(0, item);
  const std::string_view typed = partial.substr(item);
  std::unordered_set<std::string_view> offered;
  for (const std::string& choice : flag.choices()) {
    if (choice.find('\0') != std::string::npos) continue;
    std::optional<std::string> field = choice;
    if (flag.appends()) field = ListField(choice);
    if (!field) continue;
    const bool found = field->starts_with(typed) || (!typed.starts_with('"') && choice.starts_with(typed));
    if (!found || !offered.insert(choice).second) continue;
    const std::string candidate = std::string(head) + *field;
    answer.candidates.push_back(Plain(candidate) ? candidate : Quoted(candidate));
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
    // The candidate goes whole, blanks at its ends too: they are part of the name or value.
    const std::size_t tab = candidate.find('\t');
    lines += Visible(std::string_view(candidate).substr(0, tab));
    if (descriptions && tab != std::string::npos) {
      // One line per candidate: a description's further lines would read as candidates.
      std::string_view description = std::string_view(candidate).substr(tab + 1);
      description = text::TrimRightSpace(description.substr(0, description.find('\n')));
      if (!description.empty()) lines += '\t' + Visible(description);
    }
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
