#include "zorv/discovery.h"

#include <array>
#include <string_view>
#include <vector>

#include "http/http.h"
#include "json/reader.h"
#include "json/writer.h"
#include "json/decode.h"

namespace zorv::app {
namespace {

// The fields from the schema's top down to the one being decoded (property names are not part
// of it). Spelled out only for an error, so that deep nesting costs no more than its depth.
struct FieldPath {
  const FieldPath* parent;
  std::string_view field;

  std::string text() const {
    std::vector<std::string_view> fields;
    for (const FieldPath* p = this; p != nullptr; p = p->parent) fields.push_back(p->field);
    std::string out;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      if (!out.empty()) out += '.';
      out += *it;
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

Status decodeProp(const json::Value& v, const FieldPath& path, schemaProp& out) {
  static constexpr std::array<std::string_view, 4> kFields = {"type", "description", "items", "enum"};
  constexpr std::string_view kRecord = "schemaProp";
  for (const json::Member& m : v.members()) {
    switch (json::MatchField(m.key, kFields)) {
      case 0:
        if (Status st = decodeString(m.value, kRecord, {&path, "type"}, out.Type); !st.ok()) return st;
        break;
      case 1:
        if (Status st = decodeString(m.value, kRecord, {&path, "description"}, out.Description); !st.ok())
          return st;
        break;
      case 2:
        if (m.value.is_null()) {
          out.Items.reset();
        } else if (!m.value.is_object()) {
          return mismatch(m.value.kind(), kRecord, {&path, "items"}, "schemaProp");
        } else {
          if (!out.Items) out.Items = std::make_shared<schemaProp>();
          if (Status st = decodeProp(m.value, {&path, "items"}, *out.Items); !st.ok()) return st;
        }
        break;
      case 3:
        if (Status st = decodeStrings(m.value, kRecord, {&path, "enum"}, out.Enum); !st.ok()) return st;
        break;
      default:
        break;  // keys zorv does not read
    }
  }
  return Status::Ok();
}

Status decodeSchema(const json::Value& v, inputSchema& out) {
  static constexpr std::array<std::string_view, 3> kFields = {"type", "properties", "required"};
  constexpr std::string_view kRecord = "inputSchema";
  static constexpr FieldPath kProperties{nullptr, "properties"};
  if (!v.is_object() && !v.is_null()) return json::UnmarshalValueError(v.kind(), kRecord);
  for (const json::Member& m : v.members()) {
    switch (json::MatchField(m.key, kFields)) {
      case 0:
        if (Status st = decodeString(m.value, kRecord, {nullptr, "type"}, out.Type); !st.ok()) return st;
        break;
      case 1:
        if (m.value.is_null()) {
          out.Properties.clear();
        } else if (!m.value.is_object()) {
          return mismatch(m.value.kind(), kRecord, kProperties, "map[string]schemaProp");
        } else {
          // Members fill the map they find ("Properties" and "properties" both land in it); each
          // property is decoded afresh, a null one as an empty property.
          for (const json::Member& p : m.value.members()) {
            if (!p.value.is_object() && !p.value.is_null()) {
              return mismatch(p.value.kind(), kRecord, kProperties, "schemaProp");
            }
            schemaProp prop;
            if (Status st = decodeProp(p.value, kProperties, prop); !st.ok()) return st;
            out.Properties[std::string(p.key)] = std::move(prop);
          }
        }
        break;
      case 2:
        if (Status st = decodeStrings(m.value, kRecord, {nullptr, "required"}, out.Required); !st.ok()) return st;
        break;
      default:
        break;
    }
  }
  return Status::Ok();
}

}  // namespace

Result<std::unique_ptr<mcp::Session>> connectMCP(http::Client& client, const std::string& serverURL) {
  mcp::TransportOptions transport;
  transport.endpoint = serverURL;
  transport.http_client = &client;
  return mcp::Session::Connect({"zorv", "0.1.0"}, transport);
}

Result<inputSchema> decodeInputSchema(const std::string& toolName, const json::Value& schema) {
  // The schema travels as text between the MCP client's generic value and zorv's records, as it
  // does in every MCP client that decodes into its own types; the round trip also settles
  // duplicate keys (the last wins) and the order in which differently spelled keys apply.
  auto text = json::Write(schema);
  if (!text.ok()) return Error::Wrap("serializing input schema for " + toolName + ": ", text.error());
  auto doc = json::Parse(std::move(text).value());
  if (!doc.ok()) return Error::Wrap("parsing input schema for " + toolName + ": ", doc.error());
  inputSchema out;
  if (Status st = decodeSchema(doc->root(), out); !st.ok()) {
    return Error::Wrap("parsing input schema for " + toolName + ": ", st.error());
  }
  return out;
}

Result<std::vector<mcpTool>> listTools(http::Client& client, const std::string& serverURL) {
  auto session = connectMCP(client, serverURL);
  if (!session.ok()) return Error::Wrap("connecting to MCP server: ", session.error());
  auto page = (*session)->ListTools();
  if (!page.ok()) return Error::Wrap("listing tools: ", page.error());

  std::vector<mcpTool> tools;
  tools.reserve(page->tools.size());
  for (const auto& t : page->tools) {
    mcpTool tool{t.name, t.description, {}};
    if (t.input_schema) {
      auto schema = decodeInputSchema(t.name, *t.input_schema);
      if (!schema.ok()) return schema.error();
      tool.InputSchema = std::move(schema).value();
    }
    tools.push_back(std::move(tool));
  }
  (*session)->Close();
  return tools;
}

}  // namespace zorv::app
