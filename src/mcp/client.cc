#include "mcp/client.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "json/decode.h"
#include "mcp/param_headers.h"
#include "text/base64.h"
#include "text/quote.h"

namespace zorv::mcp {
namespace {

Error Calling(std::string_view method, Error cause) {
  return Error::Wrap("calling " + text::Quote(method) + ": ", std::move(cause));
}

// Whether `list` is an array holding the string `want`.
bool Lists(const std::optional<json::Value>& list, std::string_view want) {
  if (!list || !list->is_array()) return false;
  for (json::Value v : list->elements()) {
    if (v.is_string() && v.as_string() == want) return true;
  }
  return false;
}

// A JSON-RPC error of the stateless revision as the user reads it: its message, and for the two
// errors about what the request lacked, what that was when the message does not say.
std::string Explained(const jsonrpc::WireError& e) {
  std::string text = e.message;
  if (!e.data || !e.data->is_object()) return text;
  if (e.code == -32021) {  // MissingRequiredClientCapability
    std::string names;
    if (auto required = e.data->Find("requiredCapabilities"); required && required->is_object()) {
      for (const auto& [name, value] : required->members()) names += (names.empty() ? "" : ", ") + std::string(name);
    }
    if (!names.empty()) text += " (the tool needs client capabilities this client does not offer: " + names + ")";
  } else if (e.code == -32020) {  // HeaderMismatch
    std::optional<json::Value> header = e.data->Find("header");
    if (auto mismatch = e.data->Find("mismatch"); !header && mismatch && mismatch->is_object()) {
      header = mismatch->Find("header");
    }
    if (header && header->is_string() && !header->as_string().empty() &&
        text.find(header->as_string()) == std::string::npos) {
      text += " (header " + std::string(header->as_string()) + ")";
    }
  }
  return text;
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

// The "resultType" of a result of the stateless revision: absent means "complete".
Status CheckComplete(const json::Value& result, std::string_view record) {
  std::string type;
  if (Status st = json::ReadString(result, record, "resultType", type); !st.ok()) return st;
  if (!type.empty() && type != "complete") return Error("invalid result type " + text::Quote(type));
  return Status::Ok();
}

// What an "input_required" result asks for: the methods of its input requests and the state to
// send back.
Status DecodeInputRequired(const json::Value& result, std::vector<std::string>& methods,
                           std::optional<std::string>& state) {
  if (auto requests = result.FindField("inputRequests"); requests && !requests->is_null()) {
    if (!requests->is_object()) {
      return json::UnmarshalTypeError(requests->kind(), "InputRequiredResult", "inputRequests", "InputRequests");
    }
    for (const auto& [key, request] : requests->members()) {
      auto method = request.is_object() ? request.Find("method") : std::nullopt;
      std::string name = method && method->is_string() ? std::string(method->as_string()) : "(no method)";
      if (std::find(methods.begin(), methods.end(), name) == methods.end()) methods.push_back(std::move(name));
    }
  }
  if (auto s = result.FindField("requestState"); s && !s->is_null()) {
    if (!s->is_string()) {
      return json::UnmarshalTypeError(s->kind(), "InputRequiredResult", "requestState", "string");
    }
    state = std::string(s->as_string());
  }
  return Status::Ok();
}

Status DecodeCallResult(const json::Value& result, CallToolResult& out) {
  if (Status st = json::ReadBool(result, "CallToolResult", "isError", out.is_error); !st.ok()) return st;
  if (auto content = result.FindField("content")) {
    return DecodeContentList(*content, "CallToolResult", out.content, 0);
  }
  return Status::Ok();
}

// The text of parameters built from strings, objects and booleans, which cannot fail to write.
std::string Text(json::Writer& w) {
  auto text = w.Finish();
  return text.ok() ? std::move(text).value() : std::string();
}

std::string InitializeParams(const Implementation& client) {
  json::Writer w;
  w.BeginObject();
  w.Key("clientInfo").BeginObject().Key("name").String(client.name).Key("version").String(client.version).EndObject();
  w.Key("protocolVersion").String(kProtocolVersion);
  w.Key("capabilities").BeginObject().Key("roots").BeginObject().Key("listChanged").Bool(true).EndObject().EndObject();
  w.EndObject();
  return Text(w);
}

// An answer too large for memory (an endless body or event, a huge result) fails the request
// that asked for it; what was read is gone by the time this is made.
Error OutOfMemory(std::string_view method) { return Calling(method, Error("out of memory")); }

}  // namespace

bool EraMemo::stateless(std::string_view endpoint) const {
  return std::find(stateless_.begin(), stateless_.end(), endpoint) != stateless_.end();
}

void EraMemo::set_stateless(std::string endpoint) {
  if (!stateless(endpoint)) stateless_.push_back(std::move(endpoint));
}

Result<jsonrpc::Message> Session::Request(std::string_view method, std::string_view params, const ExtraHeaders& extra) {
  std::int64_t id = next_id_++;
  auto m = conn_.Call(id, method, jsonrpc::EncodeRequest(id, method, params), extra);
  if (!m.ok()) {
    // The stateless revision explains its refusals; the explanation says more than the status.
    if (const Refusal* r = m.error().Find<Refusal>(); r && stateless()) {
      return Calling(method, Error(Explained(r->error), m.error(), std::make_shared<RpcError>(r->error.code)));
    }
    return Calling(method, m.error());
  }
  if (m->error) {
    std::string text = stateless() ? Explained(*m->error) : m->error->message;
    return Calling(method, Error(std::move(text), std::make_shared<RpcError>(m->error->code)));
  }
  return m;
}

void Session::WriteMeta(json::Writer& w) const {
  w.Key("_meta").BeginObject();
  w.Key("io.modelcontextprotocol/protocolVersion").String(kStatelessVersion);
  // No elicitation, sampling or roots: a command line has nobody to ask in the middle of a call.
  w.Key("io.modelcontextprotocol/clientCapabilities").BeginObject().EndObject();
  w.Key("io.modelcontextprotocol/clientInfo").BeginObject();
  w.Key("name").String(client_.name).Key("version").String(client_.version).EndObject();
  w.EndObject();
}

void Session::UseStateless() {
  (void)conn_.UseStateless(std::string(kStatelessVersion));
  protocol_version_ = std::string(kStatelessVersion);
}

bool Session::RefusedForStateless(const Error& refused) {
  const Refusal* r = refused.Find<Refusal>();
  if (r == nullptr) return false;
  // UnsupportedProtocolVersion names what the server speaks.
  if (r->status == 400 && r->error.code == -32022) {
    return r->error.data && r->error.data->is_object() && Lists(r->error.data->Find("supported"), kStatelessVersion);
  }
  // A server that checks the revision's headers first (HeaderMismatch), or that knows no
  // initialize at all (MethodNotFound), is asked what it speaks.
  if (!(r->status == 400 && r->error.code == -32020) && !(r->status == 404 && r->error.code == -32601)) return false;
  std::optional<Error> failure = conn_.UseStateless(std::string(kStatelessVersion));
  json::Writer w;
  w.BeginObject();
  WriteMeta(w);
  w.EndObject();
  auto m = Request("server/discover", Text(w));
  bool stateless = m.ok() && m->result && m->result->is_object() &&
                   Lists(m->result->FindField("supportedVersions"), kStatelessVersion);
  if (!stateless) conn_.UseHandshake(std::move(failure));
  return stateless;
}

Result<std::unique_ptr<Session>> Session::Connect(const Implementation& client, const TransportOptions& transport,
                                                  EraMemo* eras) try {
  std::unique_ptr<Session> s(new Session(transport, client));
  if (eras && eras->stateless(transport.endpoint)) {
    s->UseStateless();
    return s;
  }
  auto m = s->Request("initialize", InitializeParams(client));
  if (!m.ok()) {
    if (s->RefusedForStateless(m.error())) {
      s->UseStateless();
      if (eras) eras->set_stateless(transport.endpoint);
      return s;
    }
    return m.error();  // the destructor closes the half-made session
  }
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
  if (stateless()) return ListAllTools();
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

Result<ListToolsResult> Session::ListAllTools() {
  ListToolsResult out;
  auto documents = std::make_shared<std::vector<std::shared_ptr<const json::Document>>>();
  std::vector<std::string> cursors;  // sent so far
  for (int page = 1;; ++page) {
    json::Writer w;
    w.BeginObject();
    if (!cursors.empty()) w.Key("cursor").String(cursors.back());
    WriteMeta(w);
    w.EndObject();
    auto m = Request("tools/list", Text(w));
    if (!m.ok()) return m.error();
    documents->push_back(m->document);
    // An empty cursor is a cursor; only an absent one (or null) ends the listing.
    std::optional<std::string> next;
    Status decoded = DecodeResult(*m, "ListToolsResult", [&](const json::Value& r) {
      if (Status st = CheckComplete(r, "ListToolsResult"); !st.ok()) return st;
      if (Status st = DecodeTools(r, out); !st.ok()) return st;
      if (auto c = r.FindField("nextCursor"); c && c->is_string()) next = std::string(c->as_string());
      return Status::Ok();
    });
    if (!decoded.ok()) return Calling("tools/list", decoded.error());
    if (!next) break;
    if (page == kMaxToolPages) {
      out.warning = "more than " + std::to_string(kMaxToolPages) + " pages of tools; the later pages are left out";
      break;
    }
    if (std::find(cursors.begin(), cursors.end(), *next) != cursors.end()) {
      out.warning = "the server repeated the cursor " + text::Quote(*next) + "; the later pages are left out";
      break;
    }
    cursors.push_back(std::move(*next));
  }
  // One handle keeps every page alive.
  out.document = std::shared_ptr<const json::Document>(documents, documents->front().get());
  return out;
}

Result<CallToolResult> Session::CallTool(std::string_view name, const ArgumentsWriter& write_arguments,
                                         const ExtraHeaders& param_headers) try {
  ExtraHeaders headers;
  if (stateless()) {
    headers.emplace_back("Mcp-Name", HeaderValue(name));
    headers.insert(headers.end(), param_headers.begin(), param_headers.end());
  }
  std::optional<std::string> state;  // what the last round asked to be sent back
  for (int round = 0;; ++round) {
    json::Writer w;
    w.BeginObject().Key("name").String(name).Key("arguments");
    write_arguments(w);
    if (state) w.Key("requestState").String(*state);
    if (stateless()) WriteMeta(w);
    w.EndObject();
    auto params = w.Finish();
    if (!params.ok()) {
      next_id_++;
      return Calling("tools/call", Error::Wrap("marshaling call parameters: ", params.error()));
    }
    auto m = Request("tools/call", std::move(params).value(), headers);
    if (!m.ok()) return m.error();
    CallToolResult out;
    out.document = m->document;
    bool input_required = false;
    std::vector<std::string> asked;
    std::optional<std::string> next_state;
    Status decoded = DecodeResult(*m, "CallToolResult", [&](const json::Value& r) {
      // Servers of the handshake's revisions send no result type; one that sends "input_required"
      // all the same is heard, since its result holds no output.
      auto type = r.FindField("resultType");
      if (type && type->is_string() && type->as_string() == "input_required") {
        input_required = true;
        return DecodeInputRequired(r, asked, next_state);
      }
      if (stateless()) {
        if (Status st = CheckComplete(r, "CallToolResult"); !st.ok()) return st;
        if (auto sc = r.FindField("structuredContent"); sc && !sc->is_null()) out.structured_content = *sc;
      }
      return DecodeCallResult(r, out);
    });
    if (!decoded.ok()) return Calling("tools/call", decoded.error());
    if (!input_required) return out;
    if (!asked.empty()) {
      std::string methods;
      for (const auto& a : asked) methods += (methods.empty() ? "" : ", ") + a;
      return Calling("tools/call", Error("the tool asks for input that this client cannot give: " + methods));
    }
    if (!next_state) {
      return Calling("tools/call", Error("invalid result: input required without input requests or request state"));
    }
    if (round == kMaxInputRounds) {
      return Calling("tools/call", Error("input still required after " + std::to_string(kMaxInputRounds) + " rounds"));
    }
    state = std::move(next_state);
  }
} catch (const std::bad_alloc&) {
  return OutOfMemory("tools/call");
}

}  // namespace zorv::mcp
