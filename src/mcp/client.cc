#include "mcp/client.h"

#include <algorithm>
#include <new>
#include <tuple>
#include <unordered_set>

#include "json/decode.h"
#include "json/reader.h"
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
    if (auto hints = t.FindField("annotations"); hints && hints->is_object()) {
      auto hint = [&hints](std::string_view name) {
        auto v = hints->FindField(name);
        return v && v->is_bool() && v->as_bool();
      };
      tool.annotations = {hint("readOnlyHint"), hint("idempotentHint")};
    }
    if (auto execution = t.FindField("execution"); execution && execution->is_object()) {
      auto support = execution->FindField("taskSupport");
      tool.task_required = support && support->is_string() && support->as_string() == "required";
    }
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

// How many of the methods an "input_required" result asks for are named in the error, and how
// much of each name.
constexpr std::size_t kMaxNamedMethods = 5;
constexpr std::size_t kMaxMethodName = 64;

// An input request without a method, as the error names it.
constexpr std::string_view kNoMethod = "(no method)";

// A method name as the error shows it: as it is when short and plain, else quoted and cut.
std::string ShownMethod(std::string_view name) {
  bool plain = name.size() <= kMaxMethodName && std::all_of(name.begin(), name.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("/_.-$").find(c) != std::string_view::npos;
               });
  if (plain) return std::string(name);
  if (name.size() <= kMaxMethodName) return text::Quote(name);
  std::size_t cut = kMaxMethodName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return text::Quote(name.substr(0, cut)) + "…";
}

// What an "input_required" result asks for: the methods of its input requests, each once in the
// order first asked (at most kMaxNamedMethods kept, with the count of the others), and the state
// to send back.
struct InputRequired {
  std::vector<std::string_view> methods;  // in the result's document
  std::size_t more = 0;                   // distinct methods beyond those
  std::optional<std::string_view> state;
  std::optional<json::Value> requests;  // the inputRequests object, when there is one
  // Whether every request is an elicitation, or at least one is.
  bool only_elicitation() const { return more == 0 && std::all_of(methods.begin(), methods.end(), IsElicitation); }
  bool any_elicitation() const { return std::any_of(methods.begin(), methods.end(), IsElicitation); }
  static bool IsElicitation(std::string_view m) { return m == "elicitation/create"; }
  std::string MethodsText() const {
    std::string text;
    for (auto m : methods)
      text += (text.empty() ? "" : ", ") + (m.data() == kNoMethod.data() ? std::string(m) : ShownMethod(m));
    if (more > 0) text += ", and " + std::to_string(more) + " more";
    return text;
  }
};

Status DecodeInputRequired(const json::Value& result, InputRequired& out) {
  if (auto requests = result.FindField("inputRequests"); requests && !requests->is_null()) {
    if (!requests->is_object()) {
      return json::UnmarshalTypeError(requests->kind(), "InputRequiredResult", "inputRequests", "InputRequests");
    }
    out.requests = *requests;
    std::unordered_set<std::string_view> seen;
    for (const auto& [key, request] : requests->members()) {
      auto method = request.is_object() ? request.Find("method") : std::nullopt;
      std::string_view name = method && method->is_string() ? method->as_string() : kNoMethod;
      if (!seen.insert(name).second) continue;
      if (out.methods.size() < kMaxNamedMethods) {
        out.methods.push_back(name);
      } else {
        ++out.more;
      }
    }
  }
  if (auto s = result.FindField("requestState"); s && !s->is_null()) {
    if (!s->is_string()) {
      return json::UnmarshalTypeError(s->kind(), "InputRequiredResult", "requestState", "string");
    }
    out.state = s->as_string();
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

// The request state of an "input_required" answer as JSON text to send back: exactly as the
// server wrote it where decoding may have changed it (an escaped lone surrogate), else `decoded`.
std::string EchoedState(const jsonrpc::Message& m, std::string_view decoded) {
  if (!m.escaped_text.empty()) {
    auto raw = jsonrpc::RawValue(m.escaped_text, {"result", "requestState"});
    // Only a string token that reads as what was decoded: the key may have been spelled otherwise.
    if (raw && raw->size() >= 2 && raw->front() == '"') {
      if (auto doc = json::Parse(std::string(*raw)); doc.ok() && doc->root().as_string() == decoded) {
        return std::string(*raw);
      }
    }
  }
  json::Writer w;
  w.String(decoded);
  return Text(w);
}

// Whether a refusal for want of client capabilities (-32021) names elicitation among them.
bool WantsElicitation(const jsonrpc::WireError& e) {
  if (e.code != -32021 || !e.data || !e.data->is_object()) return false;
  auto required = e.data->Find("requiredCapabilities");
  return required && required->is_object() && required->Find("elicitation").has_value();
}

// An answer too large for memory (an endless body or event, a huge result) fails the request
// that asked for it; what was read is gone by the time this is made.
Error OutOfMemory(std::string_view method) { return Calling(method, Error("out of memory")); }

}  // namespace

Result<jsonrpc::Message> Session::Request(std::string_view method, std::string_view params, const ExtraHeaders& extra,
                                          bool may_repeat, std::size_t max_answer) {
  std::int64_t id = next_id_++;
  auto m = conn_.Call(id, method, jsonrpc::EncodeRequest(id, method, params), extra, max_answer);
  if (!m.ok() && m.error().Find<AnswerLost>() && era().reissues_lost_requests()) {
    if (!may_repeat) {
      return Calling(method, Error(m.error().text() + "; the call's outcome is unknown (not sent again: the tool is " +
                                       "marked neither read-only nor idempotent)",
                                   m.error()));
    }
    id = next_id_++;
    m = conn_.Call(id, method, jsonrpc::EncodeRequest(id, method, params), extra, max_answer);
  }
  // A tool that needs a person to answer it, where nobody is asked, says so to the program.
  auto unanswered = [this](const jsonrpc::WireError& wire, Error e) {
    if (!WantsElicitation(wire) || (hooks_ && hooks_->can_elicit())) return e;
    return Error(e.text(), e, std::make_shared<InputUnanswered>());
  };
  if (!m.ok()) {
    if (const Refusal* r = m.error().Find<Refusal>(); r && r->status < 500 && era().explains_refusals()) {
      return Calling(method, unanswered(r->error, Error(era().Explained(r->error), m.error(),
                                                        std::make_shared<RpcError>(r->error.code))));
    }
    return Calling(method, m.error());
  }
  if (m->error) {
    return Calling(
        method, unanswered(*m->error, Error(era().Explained(*m->error), std::make_shared<RpcError>(m->error->code))));
  }
  return m;
}

void Session::Use(const Era& era, EraMemo* eras) {
  (void)conn_.UseEra(era);
  protocol_version_ = std::string(era.fixed_version());
  if (eras) eras->Remember(endpoint_, era);
}

bool Session::RefusedForStateless(const Error& refused) {
  bool ask = false;
  if (const Refusal* r = refused.Find<Refusal>()) {
    // UnsupportedProtocolVersion names what the server speaks.
    if (r->status == 400 && r->error.code == -32022) {
      return r->error.data && r->error.data->is_object() && Lists(r->error.data->Find("supported"), kStatelessVersion);
    }
    // A server that checks the revision's headers first (HeaderMismatch), or that knows no
    // initialize at all (MethodNotFound, whatever the status), is asked what it speaks.
    ask = (r->status == 400 && r->error.code == -32020) || r->error.code == -32601;
  } else if (const RpcError* e = refused.Find<RpcError>()) {
    ask = e->code == -32601;
  }
  if (!ask) return false;
  std::optional<Error> failure = conn_.UseEra(StatelessEra());
  json::Writer w;
  w.BeginObject();
  era().WriteMeta(w, client_, {});
  w.EndObject();
  // The answer is small; one that is not is no server of the revision.
  auto m = Request("server/discover", Text(w), {}, true, kMaxDiscoverAnswer);
  bool stateless = m.ok() && m->result && m->result->is_object() &&
                   Lists(m->result->FindField("supportedVersions"), kStatelessVersion);
  if (!stateless) conn_.UseHandshake(std::move(failure));
  return stateless;
}

Result<std::unique_ptr<Session>> Session::Connect(const Implementation& client, const TransportOptions& transport,
                                                  EraMemo* eras) try {
  std::unique_ptr<Session> s(new Session(transport, client));
  if (Status st = s->Open(eras); !st.ok()) return st.error();  // the destructor closes what was opened
  return s;
} catch (const std::bad_alloc&) {
  return OutOfMemory("initialize");
}

// The era of the endpoint is decided here and nowhere else: what the run already knows of it,
// else the handshake, and how the server answers or refuses it.
Status Session::Open(EraMemo* eras) {
  if (const Era* known = eras ? eras->Find(endpoint_) : nullptr) {
    Use(*known, nullptr);
    return Status::Ok();
  }
  auto m = Request("initialize", InitializeParams(client_));
  if (!m.ok()) {
    if (!RefusedForStateless(m.error())) return m.error();
    Use(StatelessEra(), eras);
    return Status::Ok();
  }
  std::string version;
  Status decoded =
      DecodeResult(*m, "InitializeResult", [&](const json::Value& r) { return DecodeInitialize(r, version); });
  if (!decoded.ok()) return Calling("initialize", decoded.error());
  // A server of the stateless revision alone answers with the version it speaks; the initialize
  // already sent is not repeated, and no session follows from it.
  if (version == kStatelessVersion) {
    Use(StatelessEra(), eras);
    return Status::Ok();
  }
  if (std::find(std::begin(kAcceptedVersions), std::end(kAcceptedVersions), version) == std::end(kAcceptedVersions)) {
    conn_.Abandon();
    return Error("unsupported protocol version: " + text::Quote(version));
  }
  protocol_version_ = version;
  conn_.set_protocol_version(version);
  return conn_.Notify("notifications/initialized", jsonrpc::EncodeNotification("notifications/initialized", "{}"));
}

Result<ListToolsResult> Session::ListTools() try {
  const Era& era = this->era();
  ListToolsResult out;
  std::vector<std::shared_ptr<const json::Document>> documents;
  std::vector<std::string> cursors;  // sent so far
  for (int page = 1;; ++page) {
    json::Writer w;
    w.BeginObject();
    if (!cursors.empty()) w.Key("cursor").String(cursors.back());
    era.WriteMeta(w, client_, NextMeta());
    w.EndObject();
    auto m = Request("tools/list", Text(w));
    if (!m.ok()) return m.error();
    documents.push_back(m->document);
    // An empty cursor is a cursor; only an absent one (or null) ends the listing.
    std::optional<std::string> next;
    Status decoded = DecodeResult(*m, "ListToolsResult", [&](const json::Value& r) {
      if (Status st = era.CheckComplete(r, "ListToolsResult"); !st.ok()) return st;
      if (Status st = DecodeTools(r, out); !st.ok()) return st;
      if (auto c = r.FindField("nextCursor"); c && c->is_string()) next = std::string(c->as_string());
      return Status::Ok();
    });
    if (!decoded.ok()) return Calling("tools/list", decoded.error());
    if (!next || !era.follows_tool_pages()) break;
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
  if (documents.size() == 1) {
    out.document = std::move(documents.front());
  } else {
    // One handle keeps every page alive.
    auto all = std::make_shared<std::vector<std::shared_ptr<const json::Document>>>(std::move(documents));
    out.document = std::shared_ptr<const json::Document>(all, all->front().get());
  }
  return out;
} catch (const std::bad_alloc&) {
  return OutOfMemory("tools/list");
}

Result<ExtraHeaders> Session::MirroredHeaders(const ListedTool& listed, const HeaderValues& header_values) const {
  if (!era().mirrors_param_headers()) return ExtraHeaders();
  if (listed.param_headers) return header_values(*listed.param_headers);
  // Listed in an era that mirrors none: the call checks the annotations the listing did not.
  if (!listed.input_schema) return ExtraHeaders();
  auto found = ParamHeaders(*listed.input_schema);
  if (!found.ok()) {
    return Error::Wrap("the tool's header annotations break the rules of protocol revision " +
                           std::string(era().fixed_version()) + ": ",
                       found.error());
  }
  return header_values(*found);
}

Result<CallToolResult> Session::CallTool(std::string_view name, const ArgumentsWriter& write_arguments,
                                         const ExtraHeaders& param_headers) {
  return Call(name, write_arguments, param_headers, false);
}

Result<CallToolResult> Session::CallTool(std::string_view name, const ArgumentsWriter& write_arguments,
                                         const ListedTool& listed, const HeaderValues& header_values) try {
  auto headers = MirroredHeaders(listed, header_values);
  if (!headers.ok()) return headers.error();
  const ToolAnnotations& hints = listed.annotations;
  auto result = Call(name, write_arguments, *headers, hints.read_only || hints.idempotent, listed.task_required);
  const RpcError* rpc = result.ok() ? nullptr : result.error().Find<RpcError>();
  if (!rpc || rpc->code != -32020 || !era().mirrors_param_headers()) return result;
  // The server found the headers not matching the arguments: the tool may have changed since it
  // was listed. Listed again, it is called once more with what the new listing says.
  auto tools = ListTools();
  if (!tools.ok()) return result;
  auto tool = std::find_if(tools->tools.begin(), tools->tools.end(), [&](const Tool& t) { return t.name == name; });
  if (tool == tools->tools.end()) return result;
  ListedTool fresh{tool->annotations, std::nullopt, tool->input_schema, tools->document, tool->task_required};
  headers = MirroredHeaders(fresh, header_values);
  if (!headers.ok()) return headers.error();
  return Call(name, write_arguments, *headers, fresh.annotations.read_only || fresh.annotations.idempotent,
              fresh.task_required);
} catch (const std::bad_alloc&) {
  return OutOfMemory("tools/call");
}

Result<CallToolResult> Session::Call(std::string_view name, const ArgumentsWriter& write_arguments,
                                     const ExtraHeaders& param_headers, bool may_repeat, bool task_required) try {
  const Era& era = this->era();
  const bool ask_for_task = task_required && era.asks_for_tasks();
  const ExtraHeaders headers = era.CallHeaders(name, param_headers);
  std::optional<std::string> state;      // what the last round asked to be sent back, as JSON text
  std::optional<std::string> responses;  // the answers to the last round's input requests
  for (int round = 0;; ++round) {
    json::Writer w;
    w.BeginObject().Key("name").String(name).Key("arguments");
    write_arguments(w);
    if (responses) w.Key("inputResponses").Raw(*responses);
    if (state) w.Key("requestState").Raw(*state);
    // The server decides how long it keeps the task.
    if (ask_for_task) w.Key("task").BeginObject().EndObject();
    era.WriteMeta(w, client_, NextMeta());
    w.EndObject();
    auto params = w.Finish();
    if (!params.ok()) {
      next_id_++;
      return Calling("tools/call", Error::Wrap("marshaling call parameters: ", params.error()));
    }
    auto m = Request("tools/call", std::move(params).value(), headers, may_repeat);
    if (!m.ok()) return m.error();
    m = AwaitIfTask(std::move(m).value(), ask_for_task);
    if (!m.ok()) return m.error();
    CallToolResult out;
    out.document = m->document;
    bool input_required = false;
    InputRequired asked;
    Status decoded = DecodeResult(*m, "CallToolResult", [&](const json::Value& r) {
      // Servers of the handshake's revisions send no result type; one that sends "input_required"
      // all the same is heard, since its result holds no output.
      auto type = r.FindField("resultType");
      if (type && type->is_string() && type->as_string() == "input_required") {
        input_required = true;
        return DecodeInputRequired(r, asked);
      }
      if (Status st = era.CheckComplete(r, "CallToolResult"); !st.ok()) return st;
      if (era.keeps_structured_content()) {
        if (auto sc = r.FindField("structuredContent"); sc && !sc->is_null()) out.structured_content = *sc;
      }
      return DecodeCallResult(r, out);
    });
    if (!decoded.ok()) return Calling("tools/call", decoded.error());
    if (!input_required) return out;
    const bool answerable = hooks_ && hooks_->can_elicit() && era.answers_input_requests() && asked.only_elicitation();
    if (!asked.methods.empty() && !answerable) {
      std::shared_ptr<const ErrorPayload> payload;
      if (asked.any_elicitation() && !(hooks_ && hooks_->can_elicit())) payload = std::make_shared<InputUnanswered>();
      return Calling("tools/call",
                     Error("the tool asks for input that this client cannot give: " + asked.MethodsText(), payload));
    }
    if (asked.methods.empty() && !asked.state) {
      return Calling("tools/call", Error("invalid result: input required without input requests or request state"));
    }
    if (round == kMaxInputRounds) {
      return Calling("tools/call", Error("input still required after " + std::to_string(kMaxInputRounds) + " rounds"));
    }
    responses.reset();
    if (!asked.methods.empty()) {
      auto answered = Answer(*asked.requests);
      if (!answered.ok()) return Calling("tools/call", answered.error());
      responses = std::move(answered).value();
    }
    state.reset();
    if (asked.state) state = EchoedState(*m, *asked.state);
  }
} catch (const std::bad_alloc&) {
  return OutOfMemory("tools/call");
}

void Session::set_hooks(ClientHooks* hooks) {
  hooks_ = hooks;
  if (hooks) {
    conn_.set_notification_handler([this](const jsonrpc::Message& n) { Heard(n); });
  } else {
    conn_.set_notification_handler(nullptr);
  }
}

RequestMeta Session::NextMeta() {
  progress_token_.clear();
  RequestMeta meta;
  if (!hooks_) return meta;
  meta.elicitation = hooks_->can_elicit();
  // A token of its own for every request: progress heard under another one is not this request's.
  if (hooks_->wants_progress()) progress_token_ = "p" + std::to_string(++progress_seq_);
  meta.progress_token = progress_token_;
  return meta;
}

void Session::Heard(const jsonrpc::Message& n) {
  if (!hooks_ || progress_token_.empty() || n.method != "notifications/progress" || !n.params ||
      !n.params->is_object()) {
    return;
  }
  auto token = n.params->Find("progressToken");
  auto progress = n.params->Find("progress");
  if (!token || !token->is_string() || token->as_string() != progress_token_ || !progress || !progress->is_number()) {
    return;
  }
  std::optional<double> total;
  if (auto t = n.params->Find("total"); t && t->is_number()) total = t->as_number();
  std::string_view message;
  if (auto msg = n.params->Find("message"); msg && msg->is_string()) message = msg->as_string();
  hooks_->Progress(progress->as_number(), total, message);
}

Result<std::string> Session::Answer(const json::Value& input_requests) {
  json::Writer w;
  w.BeginObject();
  std::unordered_set<std::string_view> asked;
  for (const auto& [key, ignored] : input_requests.members()) {
    // Of equal keys the last one counts, and it is asked once.
    if (!asked.insert(key).second) continue;
    auto request = input_requests.Find(key);
    auto answer = hooks_->Elicit(key, *request);
    if (!answer.ok()) return Error::Wrap("answering input request " + text::Quote(key) + ": ", answer.error());
    w.Key(key).Raw(*answer);
  }
  w.EndObject();
  return Text(w);
}

}  // namespace zorv::mcp
