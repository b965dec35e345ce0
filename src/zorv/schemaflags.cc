#include "zorv/schemaflags.h"

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/reader.h"
#include "json/writer.h"
#include "mcp/param_headers.h"
#include "text/quote.h"
#include "zorv/names.h"

namespace zorv::app {

namespace {

// What each flag kind is to a tool's schema: one entry per row of cli::FlagKinds, checked below.
//   kSelectedBy  the "type" (and, for an array, the items' "type"; empty for any) that selects the
//                kind; the pattern naming the items wins over the one that does not
//   kRules       the rules under which it is selected: the kinds that only JSON Schema 2020-12
//                reading gives are never chosen for a server of the handshake revision
//   Check(prop)  what a value must be beyond what the kind reads; none for most kinds
//   Write(w, v)  the value as the call's arguments carry it
//   Header(v)    the value as an Mcp-Param header carries it; none for a kind such a header
//                cannot carry (annotations are only valid on strings, integers and booleans)
struct Selector {
  std::string_view type, items;
};

template <class Row>
struct SchemaKind;  // no entry, no definition: a kind without one does not compile

template <>
struct SchemaKind<cli::BoolKind> {
  static constexpr Selector kSelectedBy[] = {{"boolean", ""}};
  static constexpr schemaRules kRules = schemaRules::kHandshake;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, bool v) { w.Bool(v); }
  static std::optional<std::string> Header(bool v) { return v ? "true" : "false"; }
};

template <>
struct SchemaKind<cli::Int64Kind> {
  static constexpr Selector kSelectedBy[] = {{"integer", ""}};
  static constexpr schemaRules kRules = schemaRules::kHandshake;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, std::int64_t v) { w.Int(v); }
  static std::optional<std::string> Header(std::int64_t v) { return std::to_string(v); }
};

template <>
struct SchemaKind<cli::Float64Kind> {
  static constexpr Selector kSelectedBy[] = {{"number", ""}};
  static constexpr schemaRules kRules = schemaRules::kHandshake;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, double v) { w.Number(v); }
  static std::optional<std::string> Header(double) { return std::nullopt; }
};

// Also the kind of every type no entry names.
template <>
struct SchemaKind<cli::StringKind> {
  static constexpr Selector kSelectedBy[] = {{"string", ""}};
  static constexpr schemaRules kRules = schemaRules::kHandshake;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, const std::string& v) { w.String(v); }
  static std::optional<std::string> Header(const std::string& v) { return mcp::HeaderValue(v); }
};

template <class T>
void writeItems(json::Writer& w, const std::vector<T>& items, void (*write)(json::Writer&, T)) {
  w.BeginArray();
  for (const T& item : items) write(w, item);
  w.EndArray();
}

// Items of any type the typed lists do not take arrive as strings, and go as strings.
template <>
struct SchemaKind<cli::StringListKind> {
  static constexpr Selector kSelectedBy[] = {{"array", ""}};
  static constexpr schemaRules kRules = schemaRules::kHandshake;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, const std::vector<std::string>& v) {
    w.BeginArray();
    for (const auto& s : v) w.String(s);
    w.EndArray();
  }
  static std::optional<std::string> Header(const std::vector<std::string>&) { return std::nullopt; }
};

template <>
struct SchemaKind<cli::Int64ListKind> {
  static constexpr Selector kSelectedBy[] = {{"array", "integer"}};
  static constexpr schemaRules kRules = schemaRules::kJSONSchema2020;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, const std::vector<std::int64_t>& v) {
    writeItems<std::int64_t>(w, v, [](json::Writer& w, std::int64_t i) { w.Int(i); });
  }
  static std::optional<std::string> Header(const std::vector<std::int64_t>&) { return std::nullopt; }
};

template <>
struct SchemaKind<cli::Float64ListKind> {
  static constexpr Selector kSelectedBy[] = {{"array", "number"}};
  static constexpr schemaRules kRules = schemaRules::kJSONSchema2020;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, const std::vector<double>& v) {
    writeItems<double>(w, v, [](json::Writer& w, double d) { w.Number(d); });
  }
  static std::optional<std::string> Header(const std::vector<double>&) { return std::nullopt; }
};

template <>
struct SchemaKind<cli::BoolListKind> {
  static constexpr Selector kSelectedBy[] = {{"array", "boolean"}};
  static constexpr schemaRules kRules = schemaRules::kJSONSchema2020;
  static cli::Flag::Check Check(const schemaProp&) { return nullptr; }
  static void Write(json::Writer& w, const std::vector<bool>& v) {
    w.BeginArray();
    for (bool b : v) w.Bool(b);
    w.EndArray();
  }
  static std::optional<std::string> Header(const std::vector<bool>&) { return std::nullopt; }
};

// An object, or an array of objects or arrays, given as JSON text: checked to be JSON of the
// property's type while the command line is parsed, so that nothing is sent for a bad one, and
// sent as that JSON.
template <>
struct SchemaKind<cli::JSONKind> {
  static constexpr Selector kSelectedBy[] = {{"object", ""}, {"array", "object"}, {"array", "array"}};
  static constexpr schemaRules kRules = schemaRules::kJSONSchema2020;
  static cli::Flag::Check Check(const schemaProp& prop) {
    const bool object = prop.Type == "object";
    return [object](std::string_view text) -> Status {
      auto doc = json::ParseView(text);
      if (!doc.ok()) return doc.error();
      const json::Kind got = doc->root().kind();
      const json::Kind want = object ? json::Kind::kObject : json::Kind::kArray;
      if (got != want) {
        return Error("want a JSON " + std::string(json::KindName(want)) + ", not " +
                     std::string(got == json::Kind::kArray || got == json::Kind::kObject ? "an " : "a ") +
                     std::string(json::KindName(got)));
      }
      return Status::Ok();
    };
  }
  static void Write(json::Writer& w, const std::string& v) {
    auto doc = json::ParseView(v);
    if (doc.ok()) {
      w.Write(doc->root());
    } else {
      w.String(v);  // never: the flag's check read it
    }
  }
  static std::optional<std::string> Header(const std::string&) { return std::nullopt; }
};

template <class Row>
    struct HasSchemaKind : std::bool_constant < requires(const schemaProp& p) {
  SchemaKind<Row>::kSelectedBy;
  SchemaKind<Row>::kRules;
  { SchemaKind<Row>::Check(p) } -> std::same_as<cli::Flag::Check>;
} > {};
static_assert(cli::FlagKinds::kAll<HasSchemaKind>, "every flag kind needs a SchemaKind entry");

}  // namespace

cli::FlagKind kindOf(const schemaProp& prop, schemaRules rules) {
  const std::string_view items = prop.Items ? std::string_view(prop.Items->Type) : std::string_view();
  cli::FlagKind kind = cli::FlagKind::kString;
  int best = 0;  // 2: type and items named; 1: type alone
  for (std::size_t i = 0; i < cli::FlagKinds::kSize; ++i) {
    cli::FlagKinds::Visit(i, [&](auto row) {
      using Kind = SchemaKind<decltype(row)>;
      if (Kind::kRules > rules) return;
      for (const Selector& s : Kind::kSelectedBy) {
        if (s.type != prop.Type) continue;
        const int score = s.items.empty() ? 1 : (s.items == items ? 2 : 0);
        if (score > best) {
          best = score;
          kind = static_cast<cli::FlagKind>(i);
        }
      }
    });
  }
  return kind;
}

void writeValue(json::Writer& w, const cli::FlagValue& value) {
  cli::FlagKinds::VisitValue(value, [&w](auto row, const auto& v) { SchemaKind<decltype(row)>::Write(w, v); });
}

std::optional<std::string> headerValue(const cli::FlagValue& value) {
  return cli::FlagKinds::VisitValue(value,
                                    [](auto row, const auto& v) { return SchemaKind<decltype(row)>::Header(v); });
}

std::vector<SchemaFlag> schemaFlags(const inputSchema& schema) {
  std::vector<SchemaFlag> out;
  out.reserve(schema.Properties.size());
  std::map<std::string, const std::string*> owners;  // flag name → property holding it
  const RequiredNames required(schema);
  for (const auto& [name, prop] : schema.Properties) {
    SchemaFlag f;
    f.property = name;
    f.flag = schemaNameToFlag(name);
    f.kind = kindOf(prop, schema.Rules);
    // A flag whose uses add up is a list: its usage says how to give one, and completion offers
    // what its items may be.
    const bool list =
        cli::FlagKinds::Visit(static_cast<std::size_t>(f.kind), [](auto row) { return decltype(row)::kAppends; });
    // (Named: clang 14 cannot capture a structured binding.)
    const schemaProp& property = prop;
    f.check = cli::FlagKinds::Visit(static_cast<std::size_t>(f.kind),
                                    [&property](auto row) { return SchemaKind<decltype(row)>::Check(property); });
    f.usage = prop.Description.empty() ? name + " value" : prop.Description;
    if (required.contains(name)) f.usage += " (required)";
    if (list) f.usage += " (comma-separated or repeated flag)";
    const std::vector<std::string>* choices = &prop.Enum;
    if (list) choices = prop.Items ? &prop.Items->Enum : nullptr;
    if (choices != nullptr && !choices->empty()) f.choices = choices;
    if (f.flag == "help") {
      f.fate = SchemaFlag::Fate::kTakenByHelp;
    } else if (auto [it, fresh] = owners.emplace(f.flag, &name); !fresh) {
      f.fate = SchemaFlag::Fate::kTakenByProperty;
      f.takenBy = *it->second;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string shadowedPropertyWarning(const std::string& tool, const SchemaFlag& f) {
  switch (f.fate) {
    case SchemaFlag::Fate::kDeclared: return {};
    case SchemaFlag::Fate::kTakenByHelp:
      return "warning: tool " + text::Quote(tool) + ": property " + text::Quote(f.property) +
             " cannot be set: its flag --help is the built-in help flag\n";
    case SchemaFlag::Fate::kTakenByProperty:
      return "warning: tool " + text::Quote(tool) + ": property " + text::Quote(f.property) +
             " cannot be set: its flag --" + f.flag + " sets property " + text::Quote(f.takenBy) + "\n";
  }
  return {};
}

}  // namespace zorv::app
