#include "zorv/schemaflags.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/writer.h"
#include "mcp/param_headers.h"
#include "text/quote.h"
#include "zorv/names.h"

namespace zorv::app {

namespace {

// What each flag kind is to a tool's schema: one entry per row of cli::FlagKinds, checked below.
//   kType        the schema "type" that selects the kind
//   Write(w, v)  the value as the call's arguments carry it
//   Header(v)    the value as an Mcp-Param header carries it; none for a kind such a header
//                cannot carry (annotations are only valid on strings, integers and booleans)
template <class Row>
struct SchemaKind;  // no entry, no definition: a kind without one does not compile

template <>
struct SchemaKind<cli::BoolKind> {
  static constexpr std::string_view kType = "boolean";
  static void Write(json::Writer& w, bool v) { w.Bool(v); }
  static std::optional<std::string> Header(bool v) { return v ? "true" : "false"; }
};

template <>
struct SchemaKind<cli::Int64Kind> {
  static constexpr std::string_view kType = "integer";
  static void Write(json::Writer& w, std::int64_t v) { w.Int(v); }
  static std::optional<std::string> Header(std::int64_t v) { return std::to_string(v); }
};

template <>
struct SchemaKind<cli::Float64Kind> {
  static constexpr std::string_view kType = "number";
  static void Write(json::Writer& w, double v) { w.Number(v); }
  static std::optional<std::string> Header(double) { return std::nullopt; }
};

// Also the kind of every type no entry names.
template <>
struct SchemaKind<cli::StringKind> {
  static constexpr std::string_view kType = "string";
  static void Write(json::Writer& w, const std::string& v) { w.String(v); }
  static std::optional<std::string> Header(const std::string& v) { return mcp::HeaderValue(v); }
};

// Items of any type arrive as strings, and go as strings.
template <>
struct SchemaKind<cli::StringListKind> {
  static constexpr std::string_view kType = "array";
  static void Write(json::Writer& w, const std::vector<std::string>& v) {
    w.BeginArray();
    for (const auto& s : v) w.String(s);
    w.EndArray();
  }
  static std::optional<std::string> Header(const std::vector<std::string>&) { return std::nullopt; }
};

template <class Row>
    struct HasSchemaKind : std::bool_constant < requires {
  SchemaKind<Row>::kType;
} > {};
static_assert(cli::FlagKinds::kAll<HasSchemaKind>, "every flag kind needs a SchemaKind entry");

}  // namespace

cli::FlagKind kindOfType(const std::string& type) {
  cli::FlagKind kind = cli::FlagKind::kString;
  for (std::size_t i = 0; i < cli::FlagKinds::kSize; ++i) {
    cli::FlagKinds::Visit(i, [&](auto row) {
      if (SchemaKind<decltype(row)>::kType == type) kind = static_cast<cli::FlagKind>(i);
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
    f.kind = kindOfType(prop.Type);
    f.usage = prop.Description.empty() ? name + " value" : prop.Description;
    if (required.contains(name)) f.usage += " (required)";
    if (f.kind == cli::FlagKind::kStringList) f.usage += " (comma-separated or repeated flag)";
    const std::vector<std::string>* choices = &prop.Enum;
    if (f.kind == cli::FlagKind::kStringList) choices = prop.Items ? &prop.Items->Enum : nullptr;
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
