// Typed command-line flags and their parser. The parsing rules and error texts are those of
// the pflag library (GNU-style --name=value, --name value, -h, "--" ends flags), which
// zorv's users and scripts see and rely on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "cli/kinds.h"

namespace zorv::cli {

// One declared flag: its kind, names, usage text, value and whether the command line set it.
// Every flag starts at its kind's zero value (kinds.h).
class Flag {
 public:
  Flag(FlagKind kind, std::string name, char shorthand, std::string usage);

  FlagKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  char shorthand() const { return shorthand_; }  // '\0' when there is none
  const std::string& usage() const { return usage_; }

  // True once the command line gave the flag, whatever the value (even the zero value).
  bool changed() const { return changed_; }

  // Reads `text` as the kind requires and stores it. For a kind whose uses add up (a list), the
  // first Set replaces the zero value and later ones append; other kinds keep the last value.
  // On error the reader's reason is returned and the flag is left as it was.
  Status Set(std::string_view text);

  const FlagValue& value() const { return value_; }

  // The kind's columns (kinds.h).
  // The kind's name in type errors: "bool", "int64", "float64", "string", "stringSlice", ...
  std::string_view type_name() const;
  // The word after the flag in help when its usage names none: "" for a bool, "int", "strings", ...
  std::string_view value_name() const;
  // What "--name" alone stands for; empty when the flag takes the next word as its value.
  std::string_view no_opt_value() const;
  // Whether each use adds to a comma-separated list rather than replacing the value.
  bool appends() const;
  // The only texts the kind reads, for completion; empty when many go.
  std::span<const std::string_view> words() const;

  // "--name", or "-h, --name" for a flag with shorthand; used in invalid-argument errors.
  std::string DisplayName() const;

  // The values shell completion offers for the flag, in order (for a list flag, for each item);
  // none when any value goes. Parsing does not check them.
  const std::vector<std::string>& choices() const { return choices_; }
  void set_choices(std::vector<std::string> choices) { choices_ = std::move(choices); }

  // A check of each text the command line gives, after the kind has read it: what the kind cannot
  // know of a value (that a JSON text is well-formed, say) is for the layer that declares the flag
  // to say. Its error fails the use like the kind's own.
  using Check = std::function<Status(std::string_view text)>;
  void set_check(Check check) { check_ = std::move(check); }

 private:
  FlagKind kind_;
  std::string name_;
  char shorthand_;
  std::string usage_;
  bool changed_ = false;
  FlagValue value_;
  std::vector<std::string> choices_;
  Check check_;
};

// The flags of one command, kept sorted by name.
class FlagSet {
 public:
  FlagSet() = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Declares a flag. Fails, leaving the set unchanged, when the name is already declared
  // ("flag redefined: NAME") or the shorthand is already used.
  Result<Flag*> Add(FlagKind kind, std::string name, std::string usage, char shorthand = '\0');

  Flag* Lookup(std::string_view name);
  const Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char c);
  const Flag* LookupShorthand(char c) const;

  bool empty() const { return flags_.empty(); }
  // All flags, sorted by name (byte order).
  std::vector<const Flag*> Sorted() const;

  // The value of the flag `name` of the kind `Row`, as its kind reads it back (kinds.h). Errors:
  // "flag accessed but not defined: NAME", "trying to get int64 value of flag of type string".
  template <class Row>
  Result<typename Row::Value> Get(std::string_view name) const {
    auto flag = LookupDefined(name);
    if (!flag.ok()) return flag.error();
    constexpr std::size_t kIndex = FlagKinds::IndexOf<Row>();
    if ((*flag)->value().index() != kIndex) {
      return Error("trying to get " + std::string(Row::kTypeName) + " value of flag of type " +
                   std::string((*flag)->type_name()));
    }
    return typename Row::Value(Row::Read(std::get<kIndex>((*flag)->value())));
  }
  // The value of a flag of any kind, as its kind reads it back.
  Result<FlagValue> Get(std::string_view name) const;

  // Parses arguments left to right, setting flags and collecting positional arguments;
  // stops at the first error. A request for help by "-h" or "--help" when no such flag is
  // declared is an error that IsHelpRequest recognises.
  Status Parse(const std::vector<std::string>& args);

  // Positional arguments of the last Parse, in order ("--" itself excluded).
  const std::vector<std::string>& args() const { return args_; }

 private:
  Result<const Flag*> LookupDefined(std::string_view name) const;
  Status ParseLong(const std::string& arg, std::size_t& next, const std::vector<std::string>& args);
  Status ParseShort(const std::string& arg, std::size_t& next, const std::vector<std::string>& args);
  Status SetFlag(Flag& flag, std::string_view value);

  std::map<std::string, std::unique_ptr<Flag>, std::less<>> flags_;
  // The flags that have a shorthand, apart: a tool can have 100,000 flags but few shorthands, and
  // every "-x" on the command line asks.
  std::vector<std::pair<char, Flag*>> by_shorthand_;
  std::vector<std::string> args_;
};

// True for the error FlagSet::Parse gives when help was asked for with an undeclared -h/--help.
bool IsHelpRequest(const Error& error);

}  // namespace zorv::cli
