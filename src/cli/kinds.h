// The kinds of flag a flag set knows, as one table: one row per kind. A new kind is a row below,
// its place in FlagKinds and its name in FlagKind (which can only name a row); everything else —
// the value a flag holds, its zero value, how its text is read and read back, whether it needs a
// value and whether its uses add up, what completion offers, how it is named in type errors and
// in help — follows from the rows, and nothing outside them asks which kind a flag is. A layer above that gives every
// kind a meaning of its own (say, how its value is sent) checks at compile time that it covers every row
// (FlagKinds::kAll).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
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

// A row has, every column given (KindRow below refuses a row that lacks one):
//   Value         the type a flag of the kind holds; two kinds may hold the same type
//   Zero()        the value a flag starts with
//   Parse(text)   the value a command-line text gives, or the reader's reason why it gives none
//   Read(value)   the value as reading the flag gives it back
//   kNoOptValue   the text that "--name" without a value stands for (pflag's NoOptDefVal); empty
//                 when the flag takes its value from the next word instead
//   kAppends      whether each use adds to the value (the first one replacing the zero value)
//                 instead of replacing it: the flag is a comma-separated list and can be repeated
//   kWords        the only texts the kind reads, offered by completion; empty when many go
//   kTypeName     the kind's name in type errors ("trying to get int64 value of flag of type ...")
//   kValueName    the word after the flag in help, unless its usage names one; empty for none

struct BoolKind {
  using Value = bool;
  static Value Zero() { return false; }
  static Result<Value> Parse(std::string_view text) { return ParseBool(text); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "true";
  static constexpr bool kAppends = false;
  static constexpr std::array<std::string_view, 2> kWords = {"true", "false"};
  static constexpr std::string_view kTypeName = "bool";
  static constexpr std::string_view kValueName = "";
};

struct Int64Kind {
  using Value = int64_t;
  static Value Zero() { return 0; }
  static Result<Value> Parse(std::string_view text) { return ParseInt64(text); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = false;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "int64";
  static constexpr std::string_view kValueName = "int";
};

struct Float64Kind {
  using Value = double;
  static Value Zero() { return 0.0; }
  static Result<Value> Parse(std::string_view text) { return ParseFloat64(text); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = false;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "float64";
  static constexpr std::string_view kValueName = "float";
};

struct StringKind {
  using Value = std::string;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return std::string(text); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = false;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "string";
  static constexpr std::string_view kValueName = "string";
};

struct StringListKind {
  using Value = std::vector<std::string>;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return ReadCSVRecord(text); }
  // The flag library reads lists back through their comma-separated text, where a single empty
  // item cannot be told from no item at all.
  static Value Read(const Value& v) { return v.size() == 1 && v[0].empty() ? Value{} : v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = true;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "stringSlice";
  static constexpr std::string_view kValueName = "strings";
};

// The typed lists read their items as the flag library's int64Slice, float64Slice and boolSlice
// do: numbers split at every comma, booleans as one comma-separated record.
struct Int64ListKind {
  using Value = std::vector<int64_t>;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return ParseEach(text, ParseInt64); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = true;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "int64Slice";
  static constexpr std::string_view kValueName = "ints";
};

struct Float64ListKind {
  using Value = std::vector<double>;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return ParseEach(text, ParseFloat64); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = true;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "float64Slice";
  static constexpr std::string_view kValueName = "floats";
};

struct BoolListKind {
  using Value = std::vector<bool>;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) {
    auto record = ReadCSVRecord(text);
    if (!record.ok()) return record.error();
    Value out;
    for (const std::string& item : *record) {
      auto b = ParseBool(item);
      if (!b.ok()) return b.error();
      out.push_back(*b);
    }
    return out;
  }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = true;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "boolSlice";
  static constexpr std::string_view kValueName = "bools";
};

// A JSON text, kept as given. What it must be (well-formed, an object, an array) is for the
// layer that knows JSON to check, through the flag's check (flags.h).
struct JSONKind {
  using Value = std::string;
  static Value Zero() { return {}; }
  static Result<Value> Parse(std::string_view text) { return std::string(text); }
  static const Value& Read(const Value& v) { return v; }
  static constexpr std::string_view kNoOptValue = "";
  static constexpr bool kAppends = false;
  static constexpr std::array<std::string_view, 0> kWords = {};
  static constexpr std::string_view kTypeName = "json";
  static constexpr std::string_view kValueName = "json";
};

// Whether R gives every column of a row, each of its type.
template <class R>
concept KindRow = requires(std::string_view text, const typename R::Value& v) {
  { R::Zero() } -> std::same_as<typename R::Value>;
  { R::Parse(text) } -> std::same_as<Result<typename R::Value>>;
  { R::Read(v) } -> std::convertible_to<typename R::Value>;
  { R::kNoOptValue } -> std::convertible_to<std::string_view>;
  { R::kAppends } -> std::convertible_to<bool>;
  {std::span<const std::string_view>(R::kWords)};
  { R::kTypeName } -> std::convertible_to<std::string_view>;
  { R::kValueName } -> std::convertible_to<std::string_view>;
};

// The table: the rows in order. A kind's position here is its FlagKind value and the position of
// its value in FlagValue.
template <class... Rows>
class KindTable {
  static_assert((KindRow<Rows> && ...), "a row of the kind table must give every column");

 public:
  static constexpr std::size_t kSize = sizeof...(Rows);
  template <std::size_t I>
  using Row = std::tuple_element_t<I, std::tuple<Rows...>>;
  // A value of any kind, at the position of its kind.
  using Value = std::variant<typename Rows::Value...>;

  // `v` as a value of the kind R (two kinds may hold the same type: the row says which).
  template <class R>
  static Value Of(typename R::Value v) {
    return Value(std::in_place_index<IndexOf<R>()>, std::move(v));
  }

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

using FlagKinds = KindTable<BoolKind, Int64Kind, Float64Kind, StringKind, StringListKind, Int64ListKind,
                            Float64ListKind, BoolListKind, JSONKind>;

// A flag's kind; each name stands for a row of FlagKinds.
enum class FlagKind : std::uint8_t {
  kBool = FlagKinds::IndexOf<BoolKind>(),
  kInt64 = FlagKinds::IndexOf<Int64Kind>(),
  kFloat64 = FlagKinds::IndexOf<Float64Kind>(),
  kString = FlagKinds::IndexOf<StringKind>(),
  kStringList = FlagKinds::IndexOf<StringListKind>(),
  kInt64List = FlagKinds::IndexOf<Int64ListKind>(),
  kFloat64List = FlagKinds::IndexOf<Float64ListKind>(),
  kBoolList = FlagKinds::IndexOf<BoolListKind>(),
  kJSON = FlagKinds::IndexOf<JSONKind>(),
};

// A flag's value: the alternative at the position of the flag's kind.
using FlagValue = FlagKinds::Value;

}  // namespace zorv::cli
