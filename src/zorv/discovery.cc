#include "zorv/discovery.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/interrupt.h"
#include "base/phases.h"
#include "http/http.h"
#include "json/decode.h"
#include "platform/platform.h"
#include "text/quote.h"
#include "zorv/names.h"
#include "zorv/schema2020.h"

namespace zorv::app {
namespace {

// The fields from the schema's top down to the one being decoded (property names are not part
// of it): "properties" for a property, then one "items" per level of nesting, then the field.
// Spelled out only for an error, so that deep nesting costs no more than its depth.
struct FieldPath {
  bool inProperties;       // false for the schema's own fields
  std::size_t items;       // levels of "items" below the property
  std::string_view field;  // empty when the path ends at the property or its last "items"

  std::string text() const {
    std::string out = inProperties ? "properties" : "";
    for (std::size_t i = 0; i < items; ++i) out += ".items";
    if (!field.empty()) {
      if (!out.empty()) out += '.';
      out += field;
    }
    return out;
  }
};

// The fields zorv reads from a schema and its properties, one table per record. The decoder fills
// them and the check before it (mayFailToDecode) looks at them, both through this table: which key
// fills which field, and which values a field refuses (refused, below), are written once.
//
// What a field holds is the type of the member it fills, and that decides everything else: the
// values it takes, how the decoder fills it, and whether records nest below it.
using PropertyMap = std::map<std::string, schemaProp>;
template <class Record>
using Member = std::variant<std::string Record::*,                       // a string; null leaves it as it was
                            std::vector<std::string> Record::*,          // a list of strings; null empties it
                            ItemsPtr Record::*,                          // one nested property; null drops it
                            PropertyMap Record::*>;                      // properties by name; null empties it
enum Shape : std::size_t { kString, kStrings, kProperty, kProperties };  // the index in Member

template <class Record>
struct Field {
  std::string_view name;  // its key, matched as Go matches keys to fields (json::MatchField)
  Member<Record> member;
  constexpr Shape shape() const { return static_cast<Shape>(member.index()); }
};

constexpr Field<inputSchema> kSchemaFields[] = {
    {"type", &inputSchema::Type},
    {"properties", &inputSchema::Properties},
    {"required", &inputSchema::Required},
};
constexpr Field<schemaProp> kPropFields[] = {
    {"type", &schemaProp::Type},
    {"description", &schemaProp::Description},
    {"items", &schemaProp::Items},
    {"enum", &schemaProp::Enum},
};

template <class Record, std::size_t N>
constexpr bool hasShape(const Field<Record> (&fields)[N], Shape shape) {
  for (const auto& f : fields)
    if (f.shape() == shape) return true;
  return false;
}
// The walks below nest a property's items and a schema's properties, nothing else.
static_assert(!hasShape(kSchemaFields, kProperty) && !hasShape(kPropFields, kProperties));

template <class Record, std::size_t N>
constexpr std::array<std::string_view, N> namesOf(const Field<Record> (&fields)[N]) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = fields[i].name;
  return names;
}
constexpr auto kSchemaNames = namesOf(kSchemaFields);
constexpr auto kPropNames = namesOf(kPropFields);

// The field of `fields` that `key` fills, or null: json::MatchField, with the usual spellings
// settled inline, since this runs for every member of every listed schema.
template <class Record, std::size_t N>
const Field<Record>* fieldFor(std::string_view key, const Field<Record> (&fields)[N],
                              const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view f = names[i];
    if (key.size() == f.size() && std::equal(f.begin(), f.end(), key.begin())) return &fields[i];
  }
  const int i = json::MatchField(key, names);
  return i < 0 ? nullptr : &fields[i];
}

bool stringOrNull(const json::Value& v) {
  const json::Kind k = v.kind();
  return k == json::Kind::kNull || k == json::Kind::kString;
}

// A value a field refuses: its kind, and the type the field wants as Go names it.
struct Refusal {
  json::Kind got;
  std::string_view want;
};

// What a field of `shape` refuses in `v`: `v` itself, or the first element of a list that is no
// string; nothing when the field takes it. A null every field takes.
std::optional<Refusal> refused(Shape shape, const json::Value& v) {
  const json::Kind k = v.kind();
  if (k == json::Kind::kNull) return std::nullopt;
  switch (shape) {
    case kString:
      if (k != json::Kind::kString) return Refusal{k, "string"};
      break;
    case kStrings:
      if (k != json::Kind::kArray) return Refusal{k, "[]string"};
      for (json::Value e : v.elements())
        if (!stringOrNull(e)) return Refusal{e.kind(), "string"};
      break;
    case kProperty:
      if (k != json::Kind::kObject) return Refusal{k, "schemaProp"};
      break;
    case kProperties:
      if (k != json::Kind::kObject) return Refusal{k, "map[string]schemaProp"};
      break;
  }
  return std::nullopt;
}

// A schema is an object or null; anything else fails before its fields.
bool schemaRefused(const json::Value& v) { return !v.is_object() && !v.is_null(); }

// Fills a field that holds strings from a value it takes (refused said nothing).
template <class Record>
void fillStrings(const Field<Record>& f, const json::Value& v, Record& record) {
  if (f.shape() == kString) {
    if (!v.is_null()) (record.*std::get<kString>(f.member)).assign(v.as_string());
    return;
  }
  auto& list = record.*std::get<kStrings>(f.member);
  list.clear();
  for (json::Value e : v.elements()) list.emplace_back(e.as_string());  // "" for a null
}

// One member of an object as a Go map holds it once decoded: one per key (the last of equal
// keys), visited in byte order of the keys. Decoding the schema's re-encoded text applies the
// members in that order, which settles both duplicates and differently spelled keys that fill the
// same field; walking the members in that order here gives the same records without the text.
struct Entry {
  std::string_view key;
  json::Value value;
  std::size_t order;  // in the object's text
};

// Appends the members of `object` (none for a null) in the order a decoder of its re-encoded form
// meets them.
void appendInKeyOrder(const json::Value& object, std::vector<Entry>& out) {
  const std::size_t begin = out.size();
  std::size_t order = 0;
  bool ordered = true;  // keys strictly increasing so far: nothing to sort or drop
  for (const json::Member& m : object.members()) {
    if (ordered && out.size() > begin && !(out.back().key < m.key)) ordered = false;
    out.push_back({m.key, m.value, order++});
  }
  if (ordered) return;
  auto first = out.begin() + static_cast<std::ptrdiff_t>(begin);
  std::sort(first, out.end(), [](const Entry& a, const Entry& b) {
    if (int c = a.key.compare(b.key); c != 0) return c < 0;
    return a.order < b.order;
  });
  auto kept = first;
  for (auto it = first; it != out.end(); ++it) {
    if (it + 1 != out.end() && (it + 1)->key == it->key) continue;  // a later one of the same key wins
    *kept++ = *it;
  }
  out.erase(kept, out.end());
}

// Scratch space reused across the properties of a schema: the open levels' members, one run of
// entries per level, and the levels themselves.
struct Scratch {
  std::vector<Entry> entries;
  struct Level {
    std::size_t begin, next, end;  // the level's run in entries; the next member to apply
    schemaProp* out;
  };
  std::vector<Level> open;
};

// Mismatches read like the Go decoder's: the innermost record, the path of fields, the type the
// field wants.
Error mismatch(const Refusal& r, std::string_view record, const FieldPath& path) {
  return json::UnmarshalTypeError(r.got, record, path.text(), r.want);
}

// Decodes one property and the items nested in it. "items" can nest as deep as the reader allows,
// so the walk keeps its own stack instead of recursing: one entry per open level, each with the
// members still to apply and the record they fill. Members apply in key order, an "items" member
// descending into the record it fills (a second "items" spelled otherwise decodes into the same
// record, a null one drops it) before the members after it.
Status decodeProp(const json::Value& v, schemaProp& out, Scratch& scratch) {
  constexpr std::string_view kRecord = "schemaProp";
  auto& entries = scratch.entries;
  auto& open = scratch.open;
  const std::size_t base = entries.size();
  const std::size_t bottom = open.size();
  appendInKeyOrder(v, entries);
  open.push_back({base, base, entries.size(), &out});
  while (open.size() > bottom) {
    auto& l = open.back();
    if (l.next == l.end) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(l.begin), entries.end());
      open.pop_back();
      continue;
    }
    const Entry m = entries[l.next];
    ++l.next;
    const Field<schemaProp>* f = fieldFor(m.key, kPropFields, kPropNames);
    if (f == nullptr) continue;  // keys zorv does not read
    schemaProp& prop = *l.out;
    const std::size_t depth = open.size() - 1 - bottom;
    if (auto r = refused(f->shape(), m.value)) return mismatch(*r, kRecord, {true, depth, f->name});
    if (f->shape() != kProperty) {
      fillStrings(*f, m.value, prop);
      continue;
    }
    ItemsPtr& items = prop.*std::get<kProperty>(f->member);
    if (m.value.is_null()) {
      items.reset();
      continue;
    }
    if (!items) items = std::make_shared<schemaProp>();
    const std::size_t begin = entries.size();
    appendInKeyOrder(m.value, entries);
    open.push_back({begin, begin, entries.size(), items.get()});  // `l` is not used after this
  }
  return Status::Ok();
}

Status decodeSchema(const json::Value& v, inputSchema& out) {
  constexpr std::string_view kRecord = "inputSchema";
  if (schemaRefused(v)) return json::UnmarshalValueError(v.kind(), kRecord);
  Scratch scratch;
  appendInKeyOrder(v, scratch.entries);
  const std::size_t fields = scratch.entries.size();
  for (std::size_t i = 0; i < fields; ++i) {
    const Entry m = scratch.entries[i];
    const Field<inputSchema>* f = fieldFor(m.key, kSchemaFields, kSchemaNames);
    if (f == nullptr) continue;
    const FieldPath path{false, 0, f->name};
    if (auto r = refused(f->shape(), m.value)) return mismatch(*r, kRecord, path);
    if (f->shape() != kProperties) {
      fillStrings(*f, m.value, out);
      continue;
    }
    // Members fill the map they find ("Properties" and "properties" both land in it); each
    // property is decoded afresh, a null one as an empty property.
    PropertyMap& properties = out.*std::get<kProperties>(f->member);
    if (m.value.is_null()) properties.clear();
    const std::size_t begin = scratch.entries.size();
    appendInKeyOrder(m.value, scratch.entries);
    const std::size_t end = scratch.entries.size();
    for (std::size_t k = begin; k < end; ++k) {
      const Entry p = scratch.entries[k];
      if (auto r = refused(kProperty, p.value)) return mismatch(*r, kRecord, path);
      schemaProp prop;
      if (Status st = decodeProp(p.value, prop, scratch); !st.ok()) return st;
      // Keys come in order: each new one goes at the end of the map.
      properties.insert_or_assign(properties.end(), std::string(p.key), std::move(prop));
    }
    scratch.entries.erase(scratch.entries.begin() + static_cast<std::ptrdiff_t>(begin), scratch.entries.end());
  }
  return Status::Ok();
}

// Whether decoding `schema` can fail. A member whose value is of a kind its field refuses fails
// the decoding unless a later member of the same key replaces it. This looks at every member,
// replaced or not, in no particular order and without building anything, through the same fields
// and refusals as the decoder: "no" is certain, while "yes" leaves the answer (and which mismatch
// to report) to decodeSchema. `objects` is scratch.
bool mayFailToDecode(const json::Value& schema, std::vector<json::Value>& objects) {
  if (schemaRefused(schema)) return true;
  objects.clear();  // properties and their items still to look at
  for (const json::Member& m : schema.members()) {
    const Field<inputSchema>* f = fieldFor(m.key, kSchemaFields, kSchemaNames);
    if (f == nullptr) continue;
    if (refused(f->shape(), m.value)) return true;
    if (f->shape() != kProperties) continue;
    for (const json::Member& p : m.value.members()) {
      if (refused(kProperty, p.value)) return true;
      objects.push_back(p.value);
    }
  }
  // In the order of the text, which reads memory front to back.
  for (std::size_t next = 0; next < objects.size(); ++next) {
    const json::Value prop = objects[next];
    for (const json::Member& m : prop.members()) {
      // The keys lie in the tools/list answer's text, read front to back long after parsing it left the
      // cache: asking for the text a little ahead hides most of the wait for each key. A hint
      // only, harmless past the text's end.
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(m.key.data()) + 512));
      const Field<schemaProp>* f = fieldFor(m.key, kPropFields, kPropNames);
      if (f == nullptr) continue;
      if (refused(f->shape(), m.value)) return true;
      if (f->shape() == kProperty) objects.push_back(m.value);  // a null has no members to look at
    }
  }
  return false;
}

}  // namespace

Result<std::unique_ptr<mcp::Session>> connectMCP(http::Client& client, const std::string& serverURL,
                                                 mcp::EraMemo* eras) {
  mcp::TransportOptions transport;
  transport.endpoint = serverURL;
  transport.http_client = &client;
  return mcp::Session::Connect({"zorv", "0.1.0"}, transport, eras);
}

namespace {

constexpr std::string_view kCheckFault = "fault in zorv: the listing's check passed a schema that does not decode: ";

// decodeInputSchema, with running out of memory left to the caller.
Result<inputSchema> decodeNamed(const std::string& toolName, const json::Value& schema, schemaRules rules,
                                std::vector<listingWarning>* warnings) {
  if (rules == schemaRules::kJSONSchema2020) {
    std::vector<unfollowedRef> unfollowed;
    inputSchema out = readSchema2020(schema, warnings ? &unfollowed : nullptr);
    for (const auto& u : unfollowed) {
      warnings->push_back({"", "tool " + text::Quote(toolName) + ": property " + text::Quote(u.property) +
                                   " refers to " + text::Quote(u.ref) + ", which zorv does not fetch: its flag --" +
                                   schemaNameToFlag(u.property) + " takes text"});
    }
    return out;
  }
  inputSchema out;
  if (Status st = decodeSchema(schema, out); !st.ok()) {
    return Error::Wrap("parsing input schema for " + toolName + ": ", st.error());
  }
  return out;
}

}  // namespace

Result<inputSchema> decodeInputSchema(const std::string& toolName, const json::Value& schema, schemaRules rules,
                                      std::vector<listingWarning>* warnings) try {
  return decodeNamed(toolName, schema, rules, warnings);
} catch (const std::bad_alloc&) {
  // A schema too large for memory fails like one that does not decode.
  return Error("parsing input schema for " + toolName + ": out of memory");
}

Result<std::vector<mcpTool>> toolsOfPage(mcp::ListToolsResult page, schemaRules rules,
                                         std::vector<listingWarning>* warnings) {
  std::vector<mcpTool> tools;
  tools.reserve(page.tools.size());
  std::vector<json::Value> scratch;
  for (auto& t : page.tools) {
    mcpTool tool{std::move(t.name), std::move(t.description), {}};
    if (t.input_schema) {
      // JSON Schema 2020-12 refuses nothing; only a "$ref" it cannot follow has something to say
      // now rather than at the tool's first use.
      const bool defer = rules == schemaRules::kJSONSchema2020 ? !mentionsRef(*t.input_schema)
                                                               : !mayFailToDecode(*t.input_schema, scratch);
      if (defer) {
        tool.Listed = listedSchema{*t.input_schema, page.document, rules};
      } else {
        auto schema = decodeInputSchema(tool.Name, *t.input_schema, rules, warnings);
        if (!schema.ok()) return schema.error();
        tool.InputSchema = std::move(schema).value();
      }
    }
    tools.push_back(std::move(tool));
  }
  return tools;
}

namespace {

// listTools, with the session closed (or given up) by the time it returns.
Result<std::vector<mcpTool>> listToolsOnce(http::Client& client, const std::string& serverURL, mcp::EraMemo* eras,
                                           std::vector<listingWarning>* warnings) {
  auto session = connectMCP(client, serverURL, eras);
  if (!session.ok()) return Error::Wrap("connecting to MCP server: ", session.error());
  auto page = (*session)->ListTools();
  ZORV_PHASE("tools/list answer decoded");
  if (!page.ok()) return Error::Wrap("listing tools: ", page.error());
  auto warn = [warnings](std::string tool, std::string text) {
    if (warnings) warnings->push_back({std::move(tool), std::move(text)});
  };
  if (!page->warning.empty()) warn("", page->warning);
  // Where the era mirrors annotated arguments into headers, a tool whose annotations break its
  // rules is not offered; elsewhere the schema is kept for a call that ends up in such an era.
  const mcp::Era& era = (*session)->era();
  std::vector<mcp::ListedTool> forCall;
  forCall.reserve(page->tools.size());
  std::erase_if(page->tools, [&](const mcp::Tool& t) {
    mcp::ListedTool listed{t.annotations, std::nullopt, std::nullopt, nullptr, t.task_required};
    if (!era.mirrors_param_headers()) {
      listed.input_schema = t.input_schema;
      if (t.input_schema) listed.document = page->document;
    } else if (t.input_schema) {
      auto found = mcp::ParamHeaders(*t.input_schema);
      if (!found.ok()) {
        warn(t.name, found.error().text());
        return true;
      }
      listed.param_headers = std::move(found).value();
    } else {
      listed.param_headers.emplace();
    }
    forCall.push_back(std::move(listed));
    return false;
  });
  // The stateless revision asks clients to read schemas as JSON Schema 2020-12.
  const schemaRules rules = era.json_schema_2020() ? schemaRules::kJSONSchema2020 : schemaRules::kHandshake;
  std::vector<listingWarning> notes;
  auto tools = toolsOfPage(std::move(page).value(), rules, &notes);
  for (auto& n : notes) warn(std::move(n.Tool), std::move(n.Text));
  ZORV_PHASE("input schemas checked");
  if (!tools.ok()) return tools.error();
  for (std::size_t i = 0; i < forCall.size(); ++i) (*tools)[i].ForCall = std::move(forCall[i]);
  (*session)->Close();
  return tools;
}

}  // namespace

Result<std::vector<mcpTool>> listTools(http::Client& client, const std::string& serverURL, mcp::EraMemo* eras,
                                       std::vector<listingWarning>* warnings) {
  // Ctrl-C or SIGTERM ends the exchange in flight; the session is closed all the same (after the
  // handshake: a DELETE, waited for briefly), whatever the listing came to.
  platform::CaughtInterrupts caught;
  auto tools = listToolsOnce(client, serverURL, eras, warnings);
  if (int signal = base::Interrupted()) return base::InterruptedError(signal);
  return tools;
}

Result<const inputSchema*> toolSchema(mcpTool& tool) {
  if (tool.Listed) {
    auto schema = decodeNamed(tool.Name, tool.Listed->value, tool.Listed->rules, nullptr);
    if (!schema.ok()) return Error::Wrap(kCheckFault, schema.error());
    tool.InputSchema = std::move(schema).value();
    tool.Listed.reset();
  }
  return &tool.InputSchema;
}

}  // namespace zorv::app
