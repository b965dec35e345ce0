/*
 * Declares command line flags and reads argument words into them. FlagSet::Parse hands words
 * starting with "--" to ParseLong and the other dash words to ParseShort; both store through
 * SetFlag, which calls Flag::Set to convert the text by the row its kind has in the kind table.
 * The remaining words collect in order as positional ones. The set owns its flags by name and
 * keeps plain pointers to them for shorthands. A flag must be added before Parse meets it, or that
 * word is an error.
 */
#include "cli/flags.h"

#include <iterator>

#include "text/quote.h"

namespace zorv::cli {

namespace {

// Marks the error FlagSet::Parse gives for an undeclared -h or --help.
struct HelpRequestPayload : ErrorPayload {};

Error HelpRequest() { return Error("pflag: help requested", std::make_shared<HelpRequestPayload>()); }

// Calls f(Row{}) for the row of `kind` in the kind table.
template <class F>
decltype(auto) VisitKind(FlagKind kind, F&& f) {
  // The enum's number is used as the row index, so FlagKind's order and the order of the table's
  // rows must stay in step.
  return FlagKinds::Visit(static_cast<std::size_t>(kind), std::forward<F>(f));
}

std::string_view TypeName(FlagKind kind) {
  return VisitKind(kind, [](auto row) { return decltype(row)::kTypeName; });
}

}  // namespace

// Goes by the payload, not the message, so the text can be reworded without breaking callers.
bool IsHelpRequest(const Error& error) { return error.Find<HelpRequestPayload>() != nullptr; }

Flag::Flag(FlagKind kind, std::string name, char shorthand, std::string usage)
    : kind_(kind),
      name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      value_(VisitKind(kind, [](auto row) {
        using Row = decltype(row);
        // The alternative is chosen by index, not by type, which stays unambiguous even if two
        // kinds store the same C++ type.
        return FlagValue(std::in_place_index<FlagKinds::IndexOf<Row>()>, Row::Zero());
      })) {}

// Converts, then checks, then stores: when either of the first two fails, the old value and the
// changed mark stay as they were. The check sees the raw text, not the converted value.
Status Flag::Set(std::string_view text) {
  Status status = VisitKind(kind_, [&](auto row) -> Status {
    using Row = decltype(row);
    auto parsed = Row::Parse(text);
    if (!parsed.ok()) return parsed.error();
    if (check_) {
      if (Status checked = check_(text); !checked.ok()) return checked;
    }
    auto& stored = std::get<FlagKinds::IndexOf<Row>()>(value_);
    if constexpr (Row::kAppends) {
      // The first successful Set replaces whatever the list held; later ones add to it, so "--tags
      // a --tags b,c" ends as a, b, c.
      if (!changed_) stored.clear();
      stored.insert(stored.end(), std::make_move_iterator(parsed->begin()), std::make_move_iterator(parsed->end()));
    } else {
      stored = std::move(*parsed);
    }
    return Status::Ok();
  });
  if (!status.ok()) return status;
  // Marked only after the value is stored, because the list branch above reads the old mark to
  // recognise a first Set.
  changed_ = true;
  return Status::Ok();
}

std::string_view Flag::type_name() const { return TypeName(kind_); }

std::string_view Flag::value_name() const {
  return VisitKind(kind_, [](auto row) { return decltype(row)::kValueName; });
}

// When this is not empty the flag may stand alone: the parsers store this text and leave the next
// word untouched.
std::string_view Flag::no_opt_value() const {
  return VisitKind(kind_, [](auto row) { return decltype(row)::kNoOptValue; });
}

bool Flag::appends() const {
  return VisitKind(kind_, [](auto row) { return decltype(row)::kAppends; });
}

std::span<const std::string_view> Flag::words() const {
  return VisitKind(kind_, [](auto row) { return std::span<const std::string_view>(decltype(row)::kWords); });
}

std::string Flag::DisplayName() const {
  if (shorthand_ != '\0') return std::string("-") + shorthand_ + ", --" + name_;
  return "--" + name_;
}

Result<Flag*> FlagSet::Add(FlagKind kind, std::string name, std::string usage, char shorthand) {
  // Both refusals come before anything is stored, so a failed Add leaves the set unchanged.
  if (flags_.count(name) != 0) return Error("flag redefined: " + name);
  if (shorthand != '\0') {
    if (const Flag* used = LookupShorthand(shorthand)) {
      return Error("unable to redefine " + text::QuoteRune(static_cast<unsigned char>(shorthand)) +
                   " shorthand: it's already used for " + text::Quote(used->name()) + " flag");
    }
  }
  // The name is copied here because it is moved into the map key below. The flag lives on the
  // heap, so the raw pointer stays valid as the containers grow.
  auto flag = std::make_unique<Flag>(kind, name, shorthand, std::move(usage));
  Flag* raw = flag.get();
  flags_.emplace(std::move(name), std::move(flag));
  if (shorthand != '\0') by_shorthand_.emplace_back(shorthand, raw);
  return raw;
}

Flag* FlagSet::Lookup(std::string_view name) {
  auto it = flags_.find(name);
  return it == flags_.end() ? nullptr : it->second.get();
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = flags_.find(name);
  return it == flags_.end() ? nullptr : it->second.get();
}

Flag* FlagSet::LookupShorthand(char c) {
  if (c != '\0') {
    for (auto [shorthand, flag] : by_shorthand_) {
      if (shorthand == c) return flag;
    }
    return nullptr;
  }
  // No shorthand at all: the first flag in name order that has none.
  for (auto& [name, flag] : flags_) {
    if (flag->shorthand() == c) return flag.get();
  }
  return nullptr;
}

const Flag* FlagSet::LookupShorthand(char c) const { return const_cast<FlagSet*>(this)->LookupShorthand(c); }

std::vector<const Flag*> FlagSet::Sorted() const {
  std::vector<const Flag*> out;
  out.reserve(flags_.size());
  for (const auto& [name, flag] : flags_) out.push_back(flag.get());
  return out;
}

Result<const Flag*> FlagSet::LookupDefined(std::string_view name) const {
  const Flag* flag = Lookup(name);
  if (flag == nullptr) return Error("flag accessed but not defined: " + std::string(name));
  return flag;
}

Result<FlagValue> FlagSet::Get(std::string_view name) const {
  auto flag = LookupDefined(name);
  if (!flag.ok()) return flag.error();
  return FlagKinds::VisitValue((*flag)->value(), [](auto row, const auto& v) {
    using Row = decltype(row);
    return FlagValue(std::in_place_index<FlagKinds::IndexOf<Row>()>, Row::Read(v));
  });
}

Status FlagSet::SetFlag(Flag& flag, std::string_view value) {
  Status status = flag.Set(value);
  if (status.ok()) return status;
  return Error("invalid argument " + text::Quote(value) + " for " + text::Quote(flag.DisplayName()) +
                   " flag: " + status.error().text(),
               status.error());
}

Status FlagSet::Parse(const std::vector<std::string>& args) {
  // Only the positional words start afresh. Flags keep their values and changed marks from an
  // earlier Parse, and a list flag goes on growing.
  args_.clear();
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next++];
    // An empty word and a lone "-" are positional; the size test also guards the look at arg[1].
    if (arg.size() < 2 || arg[0] != '-') {
      args_.push_back(arg);
      continue;
    }
    if (arg[1] == '-') {
      if (arg.size() == 2) {
        // The "--" itself is dropped, and what follows is positional even when it starts with a
        // dash.
        args_.insert(args_.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
        return Status::Ok();
      }
      Status status = ParseLong(arg, next, args);
      if (!status.ok()) return status;
    } else {
      Status status = ParseShort(arg, next, args);
      if (!status.ok()) return status;
    }
  }
  return Status::Ok();
}

Status FlagSet::ParseLong(const std::string& arg, std::size_t& next, const std::vector<std::string>& args) {
  std::string_view name = std::string_view(arg).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return Error("bad flag syntax: " + arg);
  std::size_t eq = name.find('=');
  // Kept apart from the value, since "--name=" gives an empty value while "--name" gives none. The
  // split is at the first "=", so "--name=a=b" stores "a=b".
  const bool has_value = eq != std::string_view::npos;
  std::string_view value;
  if (has_value) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  Flag* flag = Lookup(name);
  if (flag == nullptr) {
    if (name == "help") return HelpRequest();
    return Error("unknown flag: --" + std::string(name));
  }
  if (has_value) return SetFlag(*flag, value);
  if (!flag->no_opt_value().empty()) return SetFlag(*flag, flag->no_opt_value());
  // The next word is taken even if it looks like a flag: "--name --force" stores "--force" as the
  // name. Advancing `next` keeps Parse from reading that word again.
  if (next < args.size()) return SetFlag(*flag, args[next++]);
  return Error("flag needs an argument: " + arg);
}

// Handles one letter per round. With f standing alone and c taking a value, "-fcred" sets f,
// leaves "cred" for the next round, and c then takes "red".
Status FlagSet::ParseShort(const std::string& arg, std::size_t& next, const std::vector<std::string>& args) {
  std::string_view shorthands = std::string_view(arg).substr(1);
  while (!shorthands.empty()) {
    const char c = shorthands[0];
    Flag* flag = LookupShorthand(c);
    if (flag == nullptr) {
      if (c == 'h') return HelpRequest();
      return Error("unknown shorthand flag: " + text::QuoteRune(static_cast<unsigned char>(c)) + " in -" +
                   std::string(shorthands));
    }
    std::string_view value;
    std::string_view rest = shorthands.substr(1);
    // Needs at least one character after the "=", so "-c=" for a flag that takes a value falls
    // through and stores "=" itself.
    if (shorthands.size() > 2 && shorthands[1] == '=') {
      value = shorthands.substr(2);  // -f=value
      rest = {};
    } else if (!flag->no_opt_value().empty()) {
      value = flag->no_opt_value();
    } else if (shorthands.size() > 1) {
      value = shorthands.substr(1);  // -fvalue
      rest = {};
    } else if (next < args.size()) {
      value = args[next++];
    } else {
      return Error("flag needs an argument: " + text::QuoteRune(static_cast<unsigned char>(c)) + " in -" +
                   std::string(shorthands));
    }
    Status status = SetFlag(*flag, value);
    if (!status.ok()) return status;
    shorthands = rest;
  }
  return Status::Ok();
}

}  // namespace zorv::cli
