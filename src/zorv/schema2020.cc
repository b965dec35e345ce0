#include "zorv/schema2020.h"

#include <memory>
#include <optional>
#include <string_view>

#include "json/writer.h"

namespace zorv::app {
namespace {

// Steps taken through "$ref" and anyOf/oneOf from one schema, and levels of "items" read below a
// property: enough for any schema written to be read, and a bound for a cycle. Every walk here is
// a loop, so that neither a cycle nor deep nesting costs stack.
constexpr int kMaxSteps = 64;
constexpr int kMaxItemLevels = 64;

// The value a JSON pointer fragment ("#", "#/$defs/a~1b") names in `root`, if any.
std::optional<json::Value> pointee(const json::Value& root, std::string_view ref) {
  if (ref == "#") return root;
  if (!ref.starts_with("#/")) return std::nullopt;
  json::Value at = root;
  std::string_view rest = ref.substr(1);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    const std::size_t end = rest.find('/');
    const std::string_view raw = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    std::string token;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        token += raw[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        token += raw[i];
      }
    }
    std::optional<json::Value> next;
    if (at.is_object()) {
      next = at.Find(token);
    } else if (at.is_array() && !token.empty() && token.find_first_not_of("0123456789") == std::string::npos) {
      std::size_t index = 0;
      for (json::Value e : at.elements()) {
        if (std::to_string(index++) == token) {
          next = e;
          break;
        }
      }
    }
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

// An enum's value as completion offers it: strings as they are, numbers and booleans as JSON.
std::optional<std::string> choice(const json::Value& v) {
  if (v.is_string()) return std::string(v.as_string());
  if (!v.is_number() && !v.is_bool()) return std::nullopt;
  json::Writer w;
  w.Write(v);
  auto text = w.Finish();
  return text.ok() ? std::optional<std::string>(std::move(*text)) : std::nullopt;
}

// The one schema of an anyOf/oneOf besides {"type":"null"}, if that is what it holds.
std::optional<json::Value> nullableBranch(const json::Value& schema) {
  for (std::string_view key : {"anyOf", "oneOf"}) {
    auto branches = schema.Find(key);
    if (!branches || !branches->is_array()) continue;
    std::optional<json::Value> kept;
    int others = 0;
    for (json::Value b : branches->elements()) {
      auto type = b.is_object() ? b.Find("type") : std::nullopt;
      if (type && type->is_string() && type->as_string() == "null") continue;
      kept = b;
      ++others;
    }
    if (others == 1) return kept;
  }
  return std::nullopt;
}

// One schema read into `out`, following "$ref" and nullable anyOf/oneOf: what a schema says
// itself wins over what the one it leads to says. Returns the "items" to read next, if any, and
// records a "$ref" it cannot follow in `unfollowed` (the first only).
std::optional<json::Value> readOne(const json::Value& root, json::Value schema, schemaProp& out,
                                   std::optional<std::string>& unfollowed) {
  bool described = false, listed = false;
  std::optional<json::Value> items;
  for (int step = 0; step < kMaxSteps && schema.is_object(); ++step) {
    if (auto d = schema.Find("description"); !described && d && d->is_string()) {
      out.Description.assign(d->as_string());
      described = true;
    }
    if (!listed) {
      if (auto c = schema.Find("const")) {
        if (auto text = choice(*c)) out.Enum = {std::move(*text)};
        listed = true;
      } else if (auto e = schema.Find("enum"); e && e->is_array()) {
        for (json::Value v : e->elements())
          if (auto text = choice(v)) out.Enum.push_back(std::move(*text));
        listed = true;
      }
    }
    if (auto t = schema.Find("type"); out.Type.empty() && t) {
      if (t->is_string()) out.Type.assign(t->as_string());
      for (json::Value name : t->elements()) {
        if (name.is_string() && name.as_string() != "null") {
          out.Type.assign(name.as_string());
          break;
        }
      }
    }
    if (auto i = schema.Find("items"); !items && i) items = *i;
    std::optional<json::Value> next;
    if (auto ref = schema.Find("$ref"); ref && ref->is_string()) {
      next = pointee(root, ref->as_string());
      if (!next) {
        // Never fetched: the value is taken as text.
        if (!unfollowed) unfollowed = std::string(ref->as_string());
        out.Type = "string";
        out.Enum.clear();
        return std::nullopt;
      }
    } else {
      next = nullableBranch(schema);
    }
    if (!next) break;
    schema = *next;
  }
  return out.Type == "array" ? items : std::nullopt;
}

}  // namespace

inputSchema readSchema2020(const json::Value& schema, std::vector<unfollowedRef>* unfollowed) {
  inputSchema out;
  out.Rules = schemaRules::kJSONSchema2020;
  // The schema itself may be a "$ref" into its own definitions.
  json::Value top = schema;
  for (int step = 0; step < kMaxSteps && top.is_object(); ++step) {
    auto ref = top.Find("$ref");
    if (!ref || !ref->is_string() || top.Find("properties")) break;
    auto next = pointee(schema, ref->as_string());
    if (!next) break;
    top = *next;
  }
  if (!top.is_object()) return out;
  if (auto t = top.Find("type"); t && t->is_string()) out.Type.assign(t->as_string());
  if (auto required = top.Find("required")) {
    for (json::Value name : required->elements())
      if (name.is_string()) out.Required.emplace_back(name.as_string());
  }
  auto properties = top.Find("properties");
  if (!properties) return out;
  for (const json::Member& m : properties->members()) {
    schemaProp prop;
    std::optional<std::string> ref;
    auto items = readOne(schema, m.value, prop, ref);
    schemaProp* level = &prop;
    for (int depth = 0; items && depth < kMaxItemLevels; ++depth) {
      level->Items = std::make_shared<schemaProp>();
      level = level->Items.get();
      items = readOne(schema, *items, *level, ref);
    }
    if (ref && unfollowed) unfollowed->push_back({std::string(m.key), std::move(*ref)});
    out.Properties.insert_or_assign(std::string(m.key), std::move(prop));  // the last of equal keys wins
  }
  return out;
}

bool mentionsRef(const json::Value& schema) {
  std::vector<json::Value> open{schema};
  while (!open.empty()) {
    const json::Value v = open.back();
    open.pop_back();
    for (const json::Member& m : v.members()) {
      if (m.key == "$ref") return true;
      open.push_back(m.value);
    }
    for (json::Value e : v.elements()) open.push_back(e);
  }
  return false;
}

}  // namespace zorv::app
