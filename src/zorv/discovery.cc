#include "zorv/discovery.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "base/phases.h"
#include "http/http.h"
#include "json/decode.h"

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

// Mismatches read like the Go decoder's: the innermost record, the path of fields, the type the
// field wants.
Error mismatch(json::Kind got, std::string_view record, const FieldPath& path, std::string_view want) {
  return json::UnmarshalTypeError(got, record, path.text(), want);
}

// A null leaves a string as it was.
Status decodeString(const json::Value& v, std::string_view record, const FieldPath& path, std::string& out) {
  if (v.is_null()) return Status::Ok();
  if (!v.is_string()) return mismatch(v.kind(), record, path, "string");
  out.assign(v.as_string());
  return Status::Ok();
}

// A null empties the list; an array replaces it.
Status decodeStrings(const json::Value& v, std::string_view record, const FieldPath& path,
                     std::vector<std::string>& out) {
  out.clear();
  if (v.is_null()) return Status::Ok();
  if (!v.is_array()) return mismatch(v.kind(), record, path, "[]string");
  for (json::Value e : v.elements()) {
    std::string s;
    if (Status st = decodeString(e, record, path, s); !st.ok()) return st;
    out.push_back(std::move(s));
  }
  return Status::Ok();
}

// The fields of the two records, in the order MatchField numbers them.
constexpr std::array<std::string_view, 3> kSchemaFields = {"type", "properties", "required"};
constexpr std::array<std::string_view, 4> kPropFields = {"type", "description", "items", "enum"};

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
    schemaProp& prop = *l.out;
    const std::size_t depth = open.size() - 1 - bottom;
    switch (json::MatchField(m.key, kPropFields)) {
      case 0:
        if (Status st = decodeString(m.value, kRecord, {true, depth, "type"}, prop.Type); !st.ok()) return st;
        break;
      case 1:
        if (Status st = decodeString(m.value, kRecord, {true, depth, "description"}, prop.Description); !st.ok())
          return st;
        break;
      case 2:
        if (m.value.is_null()) {
          prop.Items.reset();
        } else if (!m.value.is_object()) {
          return mismatch(m.value.kind(), kRecord, {true, depth + 1, {}}, "schemaProp");
        } else {
          if (!prop.Items) prop.Items = std::make_shared<schemaProp>();
          const std::size_t begin = entries.size();
          appendInKeyOrder(m.value, entries);
          open.push_back({begin, begin, entries.size(), prop.Items.get()});  // `l` is not used after this
        }
        break;
      case 3:
        if (Status st = decodeStrings(m.value, kRecord, {true, depth, "enum"}, prop.Enum); !st.ok()) return st;
        break;
      default: break;  // keys zorv does not read
    }
  }
  return Status::Ok();
}

Status decodeSchema(const json::Value& v, inputSchema& out) {
  constexpr std::string_view kRecord = "inputSchema";
  static constexpr FieldPath kProperties{true, 0, {}};
  if (!v.is_object() && !v.is_null()) return json::UnmarshalValueError(v.kind(), kRecord);
  Scratch scratch;
  appendInKeyOrder(v, scratch.entries);
  const std::size_t fields = scratch.entries.size();
  for (std::size_t i = 0; i < fields; ++i) {
    const Entry m = scratch.entries[i];
    switch (json::MatchField(m.key, kSchemaFields)) {
      case 0:
        if (Status st = decodeString(m.value, kRecord, {false, 0, "type"}, out.Type); !st.ok()) return st;
        break;
      case 1:
        if (m.value.is_null()) {
          out.Properties.clear();
        } else if (!m.value.is_object()) {
          return mismatch(m.value.kind(), kRecord, kProperties, "map[string]schemaProp");
        } else {
          // Members fill the map they find ("Properties" and "properties" both land in it); each
          // property is decoded afresh, a null one as an empty property.
          const std::size_t begin = scratch.entries.size();
          appendInKeyOrder(m.value, scratch.entries);
          const std::size_t end = scratch.entries.size();
          for (std::size_t k = begin; k < end; ++k) {
            const Entry p = scratch.entries[k];
            if (!p.value.is_object() && !p.value.is_null()) {
              return mismatch(p.value.kind(), kRecord, kProperties, "schemaProp");
            }
            schemaProp prop;
            if (Status st = decodeProp(p.value, prop, scratch); !st.ok()) return st;
            // Keys come in order: each new one goes at the end of the map.
            out.Properties.insert_or_assign(out.Properties.end(), std::string(p.key), std::move(prop));
          }
          scratch.entries.erase(scratch.entries.begin() + static_cast<std::ptrdiff_t>(begin), scratch.entries.end());
        }
        break;
      case 2:
        if (Status st = decodeStrings(m.value, kRecord, {false, 0, "required"}, out.Required); !st.ok()) return st;
        break;
      default: break;
    }
  }
  return Status::Ok();
}

bool stringOrNull(const json::Value& v) {
  const json::Kind k = v.kind();
  return k == json::Kind::kNull || k == json::Kind::kString;
}

bool objectOrNull(const json::Value& v) {
  const json::Kind k = v.kind();
  return k == json::Kind::kNull || k == json::Kind::kObject;
}

// MatchField for the keys of a schema or a property, with the usual spellings settled inline:
// this runs for every member of every listed schema.
template <std::size_t N>
int matchKey(std::string_view key, const std::array<std::string_view, N>& fields) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view f = fields[i];
    if (key.size() == f.size() && std::equal(f.begin(), f.end(), key.begin())) return static_cast<int>(i);
  }
  return json::MatchField(key, fields);
}

bool stringsOrNull(const json::Value& v) {
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (json::Value e : v.elements())
    if (!stringOrNull(e)) return false;
  return true;
}

// Whether decoding `schema` can fail. A member whose value is of a kind its field refuses fails
// the decoding unless a later member of the same key replaces it. This looks at every member,
// replaced or not, in no particular order and without building anything: "no" is certain, while
// "yes" leaves the answer (and which mismatch to report) to decodeSchema. `objects` is scratch.
bool mayFailToDecode(const json::Value& schema, std::vector<json::Value>& objects) {
  if (!schema.is_object() && !schema.is_null()) return true;
  objects.clear();  // properties and their items still to look at
  for (const json::Member& m : schema.members()) {
    switch (matchKey(m.key, kSchemaFields)) {
      case 0:
        if (!stringOrNull(m.value)) return true;
        break;
      case 1:
        if (m.value.is_null()) break;
        if (!m.value.is_object()) return true;
        for (const json::Member& p : m.value.members()) {
          if (!objectOrNull(p.value)) return true;
          objects.push_back(p.value);
        }
        break;
      case 2:
        if (!stringsOrNull(m.value)) return true;
        break;
      default: break;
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
      switch (matchKey(m.key, kPropFields)) {
        case 0:
        case 1:
          if (!stringOrNull(m.value)) return true;
          break;
        case 2:
          if (m.value.is_null()) break;
          if (!m.value.is_object()) return true;
          objects.push_back(m.value);
          break;
        case 3:
          if (!stringsOrNull(m.value)) return true;
          break;
        default: break;
      }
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

Result<inputSchema> decodeInputSchema(const std::string& toolName, const json::Value& schema) try {
  inputSchema out;
  if (Status st = decodeSchema(schema, out); !st.ok()) {
    return Error::Wrap("parsing input schema for " + toolName + ": ", st.error());
  }
  return out;
} catch (const std::bad_alloc&) {
  // A schema too large for memory fails like one that does not decode.
  return Error("parsing input schema for " + toolName + ": out of memory");
}

Result<std::vector<mcpTool>> toolsOfPage(mcp::ListToolsResult page) {
  std::vector<mcpTool> tools;
  tools.reserve(page.tools.size());
  std::vector<json::Value> scratch;
  for (auto& t : page.tools) {
    mcpTool tool{std::move(t.name), std::move(t.description), {}};
    if (t.input_schema) {
      if (!mayFailToDecode(*t.input_schema, scratch)) {
        tool.Listed = listedSchema{*t.input_schema, page.document};
      } else {
        auto schema = decodeInputSchema(tool.Name, *t.input_schema);
        if (!schema.ok()) return schema.error();
        tool.InputSchema = std::move(schema).value();
      }
    }
    tools.push_back(std::move(tool));
  }
  return tools;
}

Result<std::vector<mcpTool>> listTools(http::Client& client, const std::string& serverURL, mcp::EraMemo* eras,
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
  // The stateless revision has clients mirror annotated arguments into headers, and refuse tools
  // whose annotations they cannot follow.
  std::vector<std::vector<mcp::ParamHeader>> headers;
  if ((*session)->stateless()) {
    std::erase_if(page->tools, [&](const mcp::Tool& t) {
      if (!t.input_schema) {
        headers.emplace_back();
        return false;
      }
      auto found = mcp::ParamHeaders(*t.input_schema);
      if (!found.ok()) {
        warn(t.name, found.error().text());
        return true;
      }
      headers.push_back(std::move(found).value());
      return false;
    });
  }
  auto tools = toolsOfPage(std::move(page).value());
  ZORV_PHASE("input schemas checked");
  if (!tools.ok()) return tools.error();
  for (std::size_t i = 0; i < headers.size(); ++i) (*tools)[i].ParamHeaders = std::move(headers[i]);
  (*session)->Close();
  return tools;
}

const inputSchema& toolSchema(mcpTool& tool) {
  if (tool.Listed) {
    auto schema = decodeInputSchema(tool.Name, tool.Listed->value);
    if (!schema.ok()) throw std::bad_alloc();  // checked when listed: only memory can fail it
    tool.InputSchema = std::move(schema).value();
    tool.Listed.reset();
  }
  return tool.InputSchema;
}

}  // namespace zorv::app
