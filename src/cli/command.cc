#include "cli/command.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "base/interrupt.h"
#include "cli/complete.h"
#include "text/quote.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace zorv::cli {

namespace {

constexpr std::size_t kMinNamePadding = 11;

bool TakesSeparateValue(const std::string& arg, const FlagSet& flags) {
  // "--name value" unless --name stands alone (a boolean); the same for "-x value".
  if (arg.find('=') != std::string::npos) return false;
  const Flag* flag;
  if (arg.starts_with("--")) {
    flag = flags.Lookup(std::string_view(arg).substr(2));
  } else if (arg.size() == 2 && arg[0] == '-') {
    flag = flags.LookupShorthand(arg[1]);
  } else {
    return false;
  }
  return flag == nullptr || flag->no_opt_value().empty();
}

Command* FindChild(const Command& command, std::string_view name) {
  for (const auto& child : command.children()) {
    if (child->Name() == name) return child.get();
  }
  return nullptr;
}

// Edit distance over bytes (insert, delete, substitute each cost 1).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      if (a[i - 1] == b[j - 1]) {
        cur[j] = prev[j - 1];
      } else {
        cur[j] = 1 + std::min({prev[j], cur[j - 1], prev[j - 1]});
      }
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::string Suggestions(const Command& root, std::string_view typed) {
  const std::string lower_typed = text::ToLowerSimple(typed);
  std::string out;
  for (const auto& child : root.children()) {
    if (!child->IsAvailable()) continue;
    const std::string lower_name = text::ToLowerSimple(child->Name());
    if (EditDistance(lower_typed, lower_name) <= 2 || lower_name.starts_with(lower_typed)) {
      if (out.empty()) out = "\n\nDid you mean this?\n";
      out += "\t";
      out += child->Name();
      out += "\n";
    }
  }
  return out;
}

}  // namespace

std::optional<std::size_t> FirstCommandWord(const std::vector<std::string>& args, const Command& command) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (TakesSeparateValue(arg, command.flags())) {
      ++i;
      continue;
    }
    if (!arg.empty() && arg[0] != '-') return i;
  }
  return std::nullopt;
}

namespace {

Status DeclareFlags(Command& command) {
  if (!command.declare_flags) return Status::Ok();
  auto declare = std::move(command.declare_flags);
  command.declare_flags = nullptr;
  return declare(command);
}

struct UnknownCommand final : ErrorPayload {};

}  // namespace

bool IsUnknownCommand(const Error& error) { return error.Find<UnknownCommand>() != nullptr; }

Result<Found> FindCommand(Command& root, const std::vector<std::string>& args) {
  Found found{&root, args};
  std::optional<std::size_t> word;
  for (;;) {
    if (Status declared = DeclareFlags(*found.command); !declared.ok()) return declared.error();
    word = FirstCommandWord(found.args, *found.command);
    if (!word) break;
    Command* next = FindChild(*found.command, found.args[*word]);
    if (next == nullptr) break;
    // This is also the word's first occurrence in a command-word position, the one to remove.
    found.args.erase(found.args.begin() + static_cast<std::ptrdiff_t>(*word));
    found.command = next;
  }
  // Below the root, an unmatched word is a positional argument; at the root it is a mistake.
  if (word && found.command->parent() == nullptr && !found.command->children().empty()) {
    const std::string& typed = found.args[*word];
    return Error("unknown command " + text::Quote(typed) + " for " + text::Quote(found.command->Path()) +
                     Suggestions(*found.command, typed),
                 std::make_shared<UnknownCommand>());
  }
  return found;
}

namespace {

// Help text on its way to a stream, gathered in pieces of bounded size. A server's page pads every
// tool's name to the longest one, so one long name can make it a thousand times the size of the
// catalogue it came from: it is written as it is made, never held whole.
class HelpWriter {
 public:
  explicit HelpWriter(std::ostream& out) : out_(out) {}
  ~HelpWriter() { Flush(); }
  HelpWriter(const HelpWriter&) = delete;
  HelpWriter& operator=(const HelpWriter&) = delete;

  HelpWriter& operator<<(std::string_view s) {
    if (buf_.size() + s.size() > kPiece) {
      Flush();
      if (s.size() >= kPiece) {
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
        return *this;
      }
    }
    buf_.append(s);
    return *this;
  }
  HelpWriter& operator<<(char c) { return *this << std::string_view(&c, 1); }

  void Blanks(std::size_t n) {
    while (n > 0) {
      const std::size_t k = std::min(n, kPiece);
      if (buf_.size() + k > kPiece) Flush();
      buf_.append(k, ' ');
      n -= k;
    }
  }

  // `s` and blanks up to `width` characters.
  void Padded(std::string_view s, std::size_t width) {
    *this << s;
    const std::size_t n = text::RuneCount(s);
    if (n < width) Blanks(width - n);
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  void Flush() {
    if (buf_.empty()) return;
    out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    buf_.clear();
  }

  std::ostream& out_;
  std::string buf_;
};

bool IsHelpTopic(const Command& command) {
  if (command.Runnable()) return false;
  return std::all_of(command.children().begin(), command.children().end(),
                     [](const auto& child) { return IsHelpTopic(*child); });
}

std::vector<const Command*> SortedChildren(const Command& command) {
  std::vector<const Command*> out;
  for (const auto& child : command.children()) out.push_back(child.get());
  std::stable_sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

// The value name shown after a flag and its usage text: a back-quoted word in the usage
// names the value (and loses its back-quotes), otherwise the kind's name.
std::pair<std::string, std::string> ValueNameAndUsage(const Flag& flag) {
  const std::string& usage = flag.usage();
  std::size_t open = usage.find('`');
  if (open != std::string::npos) {
    std::size_t close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  return {std::string(flag.value_name()), usage};
}

// The flag lines, aligned, without the blanks that would end the last one.
void WriteFlagUsages(HelpWriter& out, const FlagSet& flags) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t widest = 0;
  for (const Flag* flag : flags.Sorted()) {
    std::string left = flag->shorthand() != '\0' ? std::string("  -") + flag->shorthand() + ", --" + flag->name()
                                                 : "      --" + flag->name();
    auto [value_name, usage] = ValueNameAndUsage(*flag);
    if (!value_name.empty()) left += " " + value_name;
    widest = std::max(widest, left.size());
    lines.emplace_back(std::move(left), std::move(usage));
  }
  const std::size_t column = widest + 3;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    std::string_view left = lines[i].first, usage = lines[i].second;
    // The left column holds "--", so trimming the last line never reaches the lines before it.
    if (last) usage = text::TrimRightSpace(usage);
    if (last && usage.empty()) {
      out << text::TrimRightSpace(left);
      break;
    }
    out << left;
    out.Blanks(column - left.size());
    for (std::size_t nl; (nl = usage.find('\n')) != std::string_view::npos; usage.remove_prefix(nl + 1)) {
      out << usage.substr(0, nl) << '\n';
      out.Blanks(column);
    }
    out << usage;
    if (!last) out << '\n';
  }
}

std::string UseLine(const Command& command) {
  std::string line = command.parent() != nullptr ? command.parent()->Path() + " " + command.use : command.use;
  if (!command.flags().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

}  // namespace

Command::Command(std::string use_text, std::string short_text, std::string long_text, RunAction action)
    : use(std::move(use_text)),
      short_description(std::move(short_text)),
      long_description(std::move(long_text)),
      run(std::move(action)) {}

Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

const Command& Command::Root() const { return const_cast<Command*>(this)->Root(); }

std::string_view Command::Name() const {
  std::string_view name = use;
  return name.substr(0, name.find(' '));
}

std::string Command::Path() const {
  if (parent_ == nullptr) return std::string(Name());
  return parent_->Path() + " " + std::string(Name());
}

bool Command::IsAvailable() const {
  if (builtin_help_) return false;
  return Runnable() || HasAvailableChildren();
}

bool Command::HasAvailableChildren() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& child) { return child->IsAvailable(); });
}

void Command::AddHelpFlag() {
  if (flags_.Lookup("help") != nullptr) return;
  std::string usage = "help for ";
  usage += Name().empty() ? std::string("this command") : std::string(Name());
  // -h stays with a flag that already claimed it; --help is declared all the same.
  char shorthand = flags_.LookupShorthand('h') == nullptr ? 'h' : '\0';
  (void)flags_.Add(FlagKind::kBool, "help", std::move(usage), shorthand);
}

std::ostream& Command::Out() const {
  const Command& root = Root();
  return root.out_ != nullptr ? *root.out_ : std::cout;
}

std::ostream& Command::Err() const {
  const Command& root = Root();
  return root.err_ != nullptr ? *root.err_ : std::cerr;
}

void Command::PrintHelp() const { WriteHelp(*this, Out()); }

namespace {

void WriteUsageText(const Command& command, HelpWriter& out) {
  out << "Usage:";
  const bool has_commands = command.HasAvailableChildren();
  // A server's page lists thousands of tools: sort them and build the path prefix once.
  const std::vector<const Command*> children = SortedChildren(command);
  const std::string path = command.Path();
  if (command.Runnable()) out << "\n  " << UseLine(command);
  if (has_commands) {
    out << "\n  " << path << " [command]";
    std::size_t padding = kMinNamePadding;
    for (const Command* child : children) padding = std::max(padding, child->Name().size());
    out << "\n\nAvailable Commands:";
    for (const Command* child : children) {
      if (child->IsAvailable() || child->Name() == "help") {
        out << "\n  ";
        out.Padded(child->Name(), padding);
        out << ' ' << child->short_description;
      }
    }
  }
  if (!command.flags().empty()) {
    out << "\n\nFlags:\n";
    WriteFlagUsages(out, command.flags());
  }
  // A child's path is this command's path, a blank and the child's name.
  std::vector<const Command*> topics;
  std::size_t path_padding = kMinNamePadding;
  for (const Command* child : children) {
    path_padding = std::max(path_padding, path.size() + 1 + child->Name().size());
    if (IsHelpTopic(*child)) topics.push_back(child);
  }
  if (!topics.empty()) {
    out << "\n\nAdditional help topics:";
    for (const Command* topic : topics) {
      out << "\n  ";
      out.Padded(path + " " + std::string(topic->Name()), path_padding);
      out << ' ' << topic->short_description;
    }
  }
  if (has_commands) {
    out << "\n\nUse \"" << path << " [command] --help\" for more information about a command.";
  }
  out << '\n';
}

}  // namespace

void WriteHelp(const Command& command, std::ostream& stream) {
  HelpWriter out(stream);
  std::string_view description =
      command.long_description.empty() ? command.short_description : command.long_description;
  description = text::TrimRightSpace(description);
  if (!description.empty()) out << description << "\n\n";
  if (command.Runnable() || !command.children().empty()) WriteUsageText(command, out);
}

void WriteUsage(const Command& command, std::ostream& stream) {
  HelpWriter out(stream);
  WriteUsageText(command, out);
}

namespace {

void PrintError(const Command& root, const Error& error) { root.Err() << "Error: " << error.text() << "\n"; }

Status RunHelpCommand(Command& self, const std::vector<std::string>& args) {
  Command& root = self.Root();
  auto found = FindCommand(root, args);
  if (!found.ok() && !IsUnknownCommand(found.error())) return found.error();
  if (!found.ok()) {
    root.Err() << "Unknown help topic " << text::QuoteBackList(args) << "\n";
    WriteUsage(root, root.Err());
    return Status::Ok();
  }
  found->command->AddHelpFlag();
  found->command->PrintHelp();
  return Status::Ok();
}

std::unique_ptr<Command> MakeHelpCommand(const Command& root) {
  auto help = std::make_unique<Command>("help [command]", "Help about any command",
                                        "Help provides help for any command in the application.\nSimply type " +
                                            std::string(root.Name()) + " help [path to command] for full details.",
                                        RunHelpCommand);
  return help;
}

// Runs one found command on its remaining arguments; prints what it reports.
Status RunCommand(Command& root, Command& command, const std::vector<std::string>& args) {
  command.AddHelpFlag();
  Status parsed = command.flags().Parse(args);
  if (!parsed.ok()) {
    if (IsHelpRequest(parsed.error())) {
      command.PrintHelp();
      return Status::Ok();
    }
    PrintError(root, parsed.error());
    return parsed;
  }
  auto help = command.flags().Get<BoolKind>("help");
  if (!help.ok()) {
    root.Err() << "\"help\" flag declared as non-bool. Please correct your code\n";
    PrintError(root, help.error());
    return help.error();
  }
  if (*help || !command.Runnable()) {
    command.PrintHelp();
    return Status::Ok();
  }
  Status status = command.run(command, command.flags().args());
  if (!status.ok() && base::InterruptionOf(status.error()) == 0) PrintError(root, status.error());
  return status;
}

}  // namespace

Status Execute(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The streams belong to this run only.
  struct StreamScope {
    Command& root;
    std::ostream* saved_out;
    std::ostream* saved_err;
    ~StreamScope() {
      root.out_ = saved_out;
      root.err_ = saved_err;
    }
  } scope{root, root.out_, root.err_};
  root.out_ = &out;
  root.err_ = &err;

  // The built-in help command comes last, after everything the program added (so a child of
  // the program's own named "help" wins the lookup), and only under a root with children.
  if (!root.children_.empty()) {
    std::erase_if(root.children_, [](const auto& child) { return child->builtin_help_; });
    Command& help = root.AddCommand(MakeHelpCommand(root));
    help.builtin_help_ = true;
  }

  // Shell completion asks with a hidden word, unless a child of the program's own has that name.
  if (auto request = CompletionRequest(args); request && FindChild(root, args[*request]) == nullptr) {
    Status status = Complete(root, args, *request, out, err);
    if (!status.ok()) PrintError(root, status.error());
    return status;
  }

  auto found = FindCommand(root, args);
  if (!found.ok()) {
    PrintError(root, found.error());
    if (IsUnknownCommand(found.error())) err << "Run '" << root.Path() << " --help' for usage.\n";
    return found.error();
  }
  return RunCommand(root, *found->command, found->args);
}

}  // namespace zorv::cli
