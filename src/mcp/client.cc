#include "mcp/client.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "json/decode.h"
#include "text/base64.h"
#include "text/quote.h"

namespace zorv::mcp {
namespace {

Error Calling(std::string_view method, Error cause) {
  return Error::Wrap("calling " + text::Quote(method) + ": ", std::move(cause));
}

// Decodes the result member of a response with `decode`, which is handed only objects: an absent
// result reads as an empty text would, and null leaves the record as it was.
template <class Decode>
Status DecodeResult(const jsonrpc::Message& m, std::string_view record, Decode decode) {
  if (!m.result) return Error("unexpected end of JSON input");
  const json::Value& result = *m.result;
  if (result.is_null()) return Status::Ok();
  if (!result.is_object()) return json::UnmarshalValueError(result.kind(), record);
  return decode(result);
}

Status DecodeInitialize(const json::Value& result, std::string& version) {
  if (Status st = json::ReadString(result, "InitializeResult", "protocolVersion", version); !st.ok()) return st;
  if (Status st =
          json::CheckKind(result, "InitializeResult", "capabilities", json::Kind::kObject, "ServerCapabilities");
      !st.ok())
    return st;
  return json::CheckKind(result, "InitializeResult", "serverInfo", json::Kind::kObject, "Implementation");
}

Status DecodeTools(const json::Value& result, ListToolsResult& out) {
  if (Status st = json::ReadString(result, "ListToolsResult", "nextCursor", out.next_cursor); !st.ok()) return st;
  auto tools = result.FindField("tools");
  if (!tools || tools->is_null()) return Status::Ok();
  if (!tools->is_array()) return json::UnmarshalTypeError(tools->kind(), "ListToolsResult", "tools", "[]Tool");
  for (json::Value t : tools->elements()) {
    if (t.is_null()) continue;  // a hole in the list names no tool
    if (!t.is_object()) return json::UnmarshalTypeError(t.kind(), "ListToolsResult", "tools", "Tool");
    Tool tool;
    if (Status st = json::ReadString(t, "Tool", "name", tool.name); !st.ok()) return st;
    if (Status st = json::ReadString(t, "Tool", "description", tool.description); !st.ok()) return st;
    if (auto schema = t.FindField("inputSchema"); schema && !schema->is_null()) tool.input_schema = *schema;
    out.tools.push_back(std::move(tool));
  }
  return Status::Ok();
}

// A string field already checked to be a string, absent or null; "" for the last two.
std::string_view StringField(const json::Value& object, std::string_view field) {
  auto v = object.FindField(field);
  return v ? v->as_string() : std::string_view();
}

Status DecodeContent(const json::Value& item, Content& out, int depth);

Status DecodeContentList(const json::Value& list, std::string_view record, std::vector<Content>& out, int depth) {
  if (list.is_null()) return Status::Ok();
  if (!list.is_array()) return json::UnmarshalTypeError(list.kind(), record, "content", "[]Content");
  for (json::Value item : list.elements()) {
    Content c;
    if (Status st = DecodeContent(item, c, depth); !st.ok()) return st;
    out.push_back(std::move(c));
  }
  return Status::Ok();
}

// Every content item is read as one record holding the members of all types, as MCP SDKs do, so
// a member of the wrong kind fails whatever the item's type.
Status DecodeContent(const json::Value& item, Content& out, int depth) {
  if (!item.is_object()) return json::UnmarshalTypeError(item.kind(), "CallToolResult", "content", "Content");
  constexpr std::string_view kRecord = "Content";
  for (std::string_view f : {"text", "mimeType", "uri", "name", "title", "description", "id", "toolUseId"}) {
    if (Status st = json::CheckKind(item, kRecord, f, json::Kind::kString, "string"); !st.ok()) return st;
  }
  for (auto [f, kind, want] :
       {std::tuple{"annotations", json::Kind::kObject, "Annotations"}, std::tuple{"_meta", json::Kind::kObject, "Meta"},
        std::tuple{"size", json::Kind::kNumber, "int64"}, std::tuple{"input", json::Kind::kObject, "map[string]any"},
        std::tuple{"resource", json::Kind::kObject, "ResourceContents"}}) {
    if (Status st = json::CheckKind(item, kRecord, f, kind, want); !st.ok()) return st;
  }
  bool is_error = false;
  if (Status st = json::ReadBool(item, kRecord, "isError", is_error); !st.ok()) return st;
  // Strings are checked where they lie in the document: a large item is not copied to be read.
  if (Status st = json::CheckKind(item, kRecord, "data", json::Kind::kString, "string"); !st.ok()) return st;
  if (Status st = text::CheckBase64(StringField(item, "data"), text::Base64Padding::kPadded); !st.ok()) return st;
  if (auto resource = item.FindField("resource"); resource && resource->is_object()) {
    for (std::string_view f : {"uri", "mimeType", "text", "blob"}) {
      if (Status st = json::CheckKind(*resource, "ResourceContents", f, json::Kind::kString, "string"); !st.ok())
        return st;
    }
    if (Status st = text::CheckBase64(StringField(*resource, "blob"), text::Base64Padding::kPadded); !st.ok())
      return st;
  }
  if (auto nested = item.FindField("content")) {
    // Tool results nest content; a bound keeps hostile nesting from exhausting the stack.
    if (depth > 64) return Error("content nested too deeply");
    std::vector<Content> inner;
    if (Status st = DecodeContentList(*nested, kRecord, inner, depth + 1); !st.ok()) return st;
  }

  if (Status st = json::ReadString(item, kRecord, "type", out.type); !st.ok()) return st;
  static constexpr std::string_view kTypes[] = {"text",     "image",    "audio",      "resource_link",
                                                "resource", "tool_use", "tool_result"};
  if (std::find(std::begin(kTypes), std::end(kTypes), out.type) == std::end(kTypes)) {
    return Error("unrecognized content type " + text::Quote(out.type));
  }
  if (out.type == "text") out.text = StringField(item, "text");
  return Status::Ok();
}

Status DecodeCallResult(const json::Value& result, CallToolResult& out) {
  if (Status st = json::ReadBool(result, "CallToolResult", "isError", out.is_error); !st.ok()) return st;
  if (auto content = result.FindField("content")) {
    return DecodeContentList(*content, "CallToolResult", out.content, 0);
  }
  return Status::Ok();
}

std::string InitializeParams(const Implementation& client) {
  json::Writer w;
  w.BeginObject();
  w.Key("clientInfo").BeginObject().Key("name").String(client.name).Key("version").String(client.version).EndObject();
  w.Key("protocolVersion").String(kProtocolVersion);
  w.Key("capabilities").BeginObject().Key("roots").BeginObject().Key("listChanged").Bool(true).EndObject().EndObject();
  w.EndObject();
  auto text = w.Finish();
  return text.ok() ? std::move(text).value() : std::string();
}

// An answer too large for memory (an endless body or event, a huge result) fails the request
// that asked for it; what was read is gone by the time this is made.
Error OutOfMemory(std::string_view method) { return Calling(method, Error("out of memory")); }

}  // namespace

Result<jsonrpc::Message> Session::Request(std::string_view method, std::string_view params) {
  std::int64_t id = next_id_++;
  auto m = conn_.Call(id, method, jsonrpc::EncodeRequest(id, method, params));
  if (!m.ok()) return Calling(method, m.error());
  if (m->error) {
    return Calling(method, Error(m->error->message, std::make_shared<RpcError>(m->error->code)));
  }
  return m;
}

Result<std::unique_ptr<Session>> Session::Connect(const Implementation& client, const TransportOptions& transport) try {
  std::unique_ptr<Session> s(new Session(transport));
  auto m = s->Request("initialize", InitializeParams(client));
  if (!m.ok()) return m.error();  // the destructor closes the half-made session
  std::string version;
  Status decoded =
      DecodeResult(*m, "InitializeResult", [&](const json::Value& r) { return DecodeInitialize(r, version); });
  if (!decoded.ok()) return Calling("initialize", decoded.error());
  if (std::find(std::begin(kAcceptedVersions), std::end(kAcceptedVersions), version) == std::end(kAcceptedVersions)) {
    s->conn_.Abandon();
    return Error("unsupported protocol version: " + text::Quote(version));
  }
  s->protocol_version_ = version;
  s->conn_.set_protocol_version(version);
  if (Status st =
          s->conn_.Notify("notifications/initialized", jsonrpc::EncodeNotification("notifications/initialized", "{}"));
      !st.ok()) {
    return st.error();
  }
  return s;
} catch (const std::bad_alloc&) {
  return OutOfMemory("initialize");
}

Result<ListToolsResult> Session::ListTools() try {
  auto m = Request("tools/list", "{}");
  if (!m.ok()) return m.error();
  ListToolsResult out;
  out.document = m->document;
  Status decoded = DecodeResult(*m, "ListToolsResult", [&](const json::Value& r) { return DecodeTools(r, out); });
  if (!decoded.ok()) return Calling("tools/list", decoded.error());
  return out;
} catch (const std::bad_alloc&) {
  return OutOfMemory("tools/list");
}

Result<CallToolResult> Session::CallTool(std::string_view name, const ArgumentsWriter& write_arguments) try {
  json::Writer w;
  w.BeginObject().Key("name").String(name).Key("arguments");
  write_arguments(w);
  w.EndObject();
  auto params = w.Finish();
  if (!params.ok()) {
    next_id_++;
    return Calling("tools/call", Error::Wrap("marshaling call parameters: ", params.error()));
  }
  auto m = Request("tools/call", std::move(params).value());
  if (!m.ok()) return m.error();
  CallToolResult out;
  out.document = m->document;
  Status decoded = DecodeResult(*m, "CallToolResult", [&](const json::Value& r) { return DecodeCallResult(r, out); });
  if (!decoded.ok()) return Calling("tools/call", decoded.error());
  return out;
} catch (const std::bad_alloc&) {
  return OutOfMemory("tools/call");
}

}  // namespace zorv::mcp
