// The kinds of flag a flag set knows, as one table: one row per kind. A new kind is a row below,
// its place in FlagKinds and its name in FlagKind (which can only name a row); everything else —
// the value a flag holds, its zero value, how its text is read, how it is named in type errors and
// in help — follows from the rows. A layer above that gives every kind a meaning of its own (say,
// how its value is sent) checks at compile time that it covers every row (FlagKinds::kAll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "cli/values.h"

namespace zorv::cli {

// A row has:
//   Value         the type a flag of the kind holds
//   Zero()        the value a flag starts with
//   Parse(text)   the value a command-line text gives, or the reader's reason why it gives none
//   kAppends      whether each use adds to the value (the first one replacing the zero value)
//                 instead of replacing it
//   kTypeName     the kind's name in type errors ("trying to get int64 value of flag of type ...")
//   kValueName    the word after the flag in help, unless its usage names one; empty for none

struct BoolKind {
  using Value = bool;
  static Value Zero() { return false; }
  static Result<Value> Parse(std::string_view text) { return ParseBool(text); }
  static constexpr bool kAppends = false;
  static constexpr std::string_view kTypeName = "bool";
  static constexpr std::string_view kValueName = "";
};

struct Int64Kind {
  using Value = int64_t;
  static Value Zero() { return 0; }
  static Result<Value> Parse(std::string_view text) { return ParseInt64(text); }
  static constexpr bool kAppends = false;
  static constexpr std::string_view kTypeName = "int64";
  static constexpr std::string_view kValueName = "int";
};

struct Float64Kind {
  using Value = double;
  static Value Zero() { return 0.0; }
  static Result<Value> Parse(std::string_view text) { return ParseFloat64(text); }
  static constexpr bool kAppends = false;
  static constexpr std::string_view kTypeName = "float64";
  static constexpr std::string_view kValueName = "float";
};

struct StringKind {
  using Value = std::string;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return std::string(text); }
  static constexpr bool kAppends = false;
  static constexpr std::string_view kTypeName = "string";
  static constexpr std::string_view kValueName = "string";
};

struct StringListKind {
  using Value = std::vector<std::string>;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return ReadCSVRecord(text); }
  static constexpr bool kAppends = true;
  static constexpr std::string_view kTypeName = "stringSlice";
  static constexpr std::string_view kValueName = "strings";
};

// The table: the rows in order. A kind's position here is its FlagKind value and the position of
// its value in FlagValue.
template <class... Rows>
class KindTable {
 public:
  static constexpr std::size_t kSize = sizeof...(Rows);
  template <std::size_t I>
  using Row = std::tuple_element_t<I, std::tuple<Rows...>>;
  // A value of any kind, at the position of its kind.
  using Value = std::variant<typename Rows::Value...>;

  // The position of a row; a type that is no row of the table does not compile.
  template <class R>
  static constexpr std::size_t IndexOf() {
    static_assert((std::is_same_v<R, Rows> || ...), "not a row of the kind table");
    constexpr bool same[] = {std::is_same_v<R, Rows>...};
    std::size_t i = 0;
    while (!same[i]) ++i;
    return i;
  }

  // f(Row{}) for the row at `index` (< kSize); every row's call must return the same type.
  template <class F>
  static decltype(auto) Visit(std::size_t index, F&& f) {
    return VisitAt<decltype(f(Row<0>{}))>(index, f, std::index_sequence_for<Rows...>{});
  }

  // f(Row{}, v) for the row of v's kind, v being the value at that row's position.
  template <class F>
  static decltype(auto) VisitValue(const Value& value, F&& f) {
    return Visit(value.index(),
                 [&](auto row) -> decltype(auto) { return f(row, std::get<IndexOf<decltype(row)>()>(value)); });
  }

  // Whether Check<Row>::value holds for every row: how a layer above checks that its own table
  // has an entry for each kind.
  template <template <class> class Check>
  static constexpr bool kAll = (Check<Rows>::value && ...);

 private:
  template <class R, class F, std::size_t... I>
  static R VisitAt(std::size_t index, F& f, std::index_sequence<I...>) {
    using Call = R (*)(F&);
    static constexpr Call kCalls[] = {[](F& g) -> R { return g(Row<I>{}); }...};
    return kCalls[index](f);
  }
};

using FlagKinds = KindTable<BoolKind, Int64Kind, Float64Kind, StringKind, StringListKind>;

// A flag's kind; each name stands for a row of FlagKinds.
enum class FlagKind : std::uint8_t {
  kBool = FlagKinds::IndexOf<BoolKind>(),
  kInt64 = FlagKinds::IndexOf<Int64Kind>(),
  kFloat64 = FlagKinds::IndexOf<Float64Kind>(),
  kString = FlagKinds::IndexOf<StringKind>(),
  kStringList = FlagKinds::IndexOf<StringListKind>(),
};

// A flag's value: the alternative at the position of the flag's kind.
using FlagValue = FlagKinds::Value;

}  // namespace zorv::cli
