/*
 * Answers, for each of two protocol eras, what a request carries and how its results and errors
 * are read. Both are objects without data members whose methods are const, so one instance of each
 * serves the whole program and is handed out by reference. For a tool call in the stateless era,
 * CallHeaders builds the list of extra headers and SetMethodHeaders puts such a list on the
 * request; the handshake era leaves both empty. The memo keeps pointers to these shared instances,
 * keyed by endpoint. Error text passes through ShownMessage in both eras, and the stateless one
 * may then add details from the error's data.
 */
#include "mcp/era.h"

#include <algorithm>

#include "json/decode.h"
#include "mcp/param_headers.h"
#include "text/quote.h"

namespace zorv::mcp {
namespace {

// Mostly refusals to add anything: the two protocol headers are all it puts on a request, and
// CallHeaders discards the parameter headers it is given.
class Handshake final : public Era {
 public:
  std::string_view fixed_version() const override { return {}; }

  void WriteMeta(json::Writer&, const Implementation&, const RequestMeta&) const override {}
  void SetProtocolHeaders(http::Request& request, const std::string& version,
                          const std::string& session_id) const override {
    // Either value may still be empty, as before a version is agreed or when there is no session
    // id; the header is then left out rather than sent blank.
    if (!version.empty()) request.headers.Set("Mcp-Protocol-Version", version);
    if (!session_id.empty()) request.headers.Set("Mcp-Session-Id", session_id);
  }
  void SetMethodHeaders(http::Request&, std::string_view, const ExtraHeaders&) const override {}
  ExtraHeaders CallHeaders(std::string_view, const ExtraHeaders&) const override { return {}; }

  bool has_session() const override { return true; }
  bool resumes_streams() const override { return true; }
  bool answers_server_requests() const override { return true; }
  bool reissues_lost_requests() const override { return false; }

  // Servers of these revisions send no result type; what they send is not checked.
  Status CheckComplete(const json::Value&, std::string_view) const override { return Status::Ok(); }
  bool keeps_structured_content() const override { return false; }
  bool answers_input_requests() const override { return false; }
  bool follows_tool_pages() const override { return false; }
  bool explains_refusals() const override { return false; }
  std::string Explained(const jsonrpc::WireError& e) const override { return ShownMessage(e.message); }

  bool mirrors_param_headers() const override { return false; }
  bool json_schema_2020() const override { return false; }

  bool asks_for_tasks() const override { return true; }
  bool task_status_holds_result() const override { return false; }
};

// Has no session to lean on, so each request must describe itself, through _meta and the headers.
// Its answers on resuming and reissuing are the reverse of the handshake era's: a lost request is
// repeated, not picked up again.
class Stateless final : public Era {
 public:
  std::string_view fixed_version() const override { return kStatelessVersion; }

  // Writes a key and its complete value, so the writer must be inside the open params object when
  // this is called.
  void WriteMeta(json::Writer& w, const Implementation& client, const RequestMeta& meta) const override {
    w.Key("_meta").BeginObject();
    if (!meta.progress_token.empty()) w.Key("progressToken").String(meta.progress_token);
    w.Key("io.modelcontextprotocol/protocolVersion").String(kStatelessVersion);
    // Elicitation only when someone is there to answer it; never sampling or roots, which a
    // command line has nothing to give for.
    w.Key("io.modelcontextprotocol/clientCapabilities").BeginObject();
    // With elicitation offered, the member reads {"form":{},"url":{}}; without it the key is
    // absent, not false or null.
    if (meta.elicitation) {
      w.Key("elicitation").BeginObject();
      w.Key("form").BeginObject().EndObject().Key("url").BeginObject().EndObject();
      w.EndObject();
    }
    // Tasks are followed to their end, so a tool that runs long may answer with one.
    w.Key("extensions").BeginObject().Key(kTasksExtension).BeginObject().EndObject().EndObject();
    // Closes clientCapabilities, which keeps the extensions inside it and makes clientInfo its
    // sibling in _meta.
    w.EndObject();
    w.Key("io.modelcontextprotocol/clientInfo").BeginObject();
    w.Key("name").String(client.name).Key("version").String(client.version).EndObject();
    w.EndObject();
  }
  void SetProtocolHeaders(http::Request& request, const std::string& version, const std::string&) const override {
    request.headers.Set("MCP-Protocol-Version", version);
  }
  void SetMethodHeaders(http::Request& request, std::string_view method, const ExtraHeaders& extra) const override {
    request.headers.Set("Mcp-Method", std::string(method));
    for (const auto& [name, value] : extra) request.headers.Set(name, value);
  }
  ExtraHeaders CallHeaders(std::string_view tool, const ExtraHeaders& param_headers) const override {
    ExtraHeaders headers;
    headers.emplace_back("Mcp-Name", HeaderValue(tool));
    headers.insert(headers.end(), param_headers.begin(), param_headers.end());
    return headers;
  }

  bool has_session() const override { return false; }
  bool resumes_streams() const override { return false; }
  // The revision has servers ask through results instead.
  bool answers_server_requests() const override { return false; }
  bool reissues_lost_requests() const override { return true; }

  // An absent result type means "complete".
  Status CheckComplete(const json::Value& result, std::string_view record) const override {
    // Stays empty when the member is absent, which passes below. Any other value than "complete"
    // is an error, "input_required" included, so a caller that handles such results must do so
    // before this check.
    std::string type;
    if (Status st = json::ReadString(result, record, "resultType", type); !st.ok()) return st;
    if (!type.empty() && type != "complete") return Error("invalid result type " + text::Quote(type));
    return Status::Ok();
  }
  bool keeps_structured_content() const override { return true; }
  bool answers_input_requests() const override { return true; }
  bool follows_tool_pages() const override { return true; }

  // The revision explains its refusals; the explanation says more than the status.
  bool explains_refusals() const override { return true; }
  // The errors about what the request lacked say what that was when the message does not.
  std::string Explained(const jsonrpc::WireError& e) const override {
    // The message is shortened first, so the additions below survive even after a very long one,
    // and are not counted in its limit.
    std::string text = ShownMessage(e.message);
    if (!e.data || !e.data->is_object()) return text;
    if (e.code == -32021) {  // MissingRequiredClientCapability
      std::string names;
      if (auto required = e.data->Find("requiredCapabilities"); required && required->is_object()) {
        // Only the member names are used: {"elicitation":{},"sampling":{}} gives "elicitation,
        // sampling".
        for (const auto& [name, value] : required->members()) names += (names.empty() ? "" : ", ") + std::string(name);
      }
      if (!names.empty()) text += " (the tool needs client capabilities this client does not offer: " + names + ")";
    } else if (e.code == -32020) {  // HeaderMismatch
      std::optional<json::Value> header = e.data->Find("header");
      // A header named directly in the data takes precedence; the nested one is looked up only
      // when that is absent. Message "Bad request" with {"mismatch":{"header":"Mcp-Name"}} becomes
      // "Bad request (header Mcp-Name)".
      if (auto mismatch = e.data->Find("mismatch"); !header && mismatch && mismatch->is_object()) {
        header = mismatch->Find("header");
      }
      // The name is added only if the text as shown lacks it, compared case-sensitively; one that
      // stood in the part cut off is therefore added again.
      if (header && header->is_string() && !header->as_string().empty() &&
          text.find(header->as_string()) == std::string::npos) {
        text += " (header " + std::string(header->as_string()) + ")";
      }
    }
    return text;
  }

  bool mirrors_param_headers() const override { return true; }
  bool json_schema_2020() const override { return true; }

  bool asks_for_tasks() const override { return false; }
  bool task_status_holds_result() const override { return true; }
};

}  // namespace

const Era& HandshakeEra() {
  // Built on the first call and the same object ever after, so its address can be kept, as EraMemo
  // does.
  static const Handshake era;
  return era;
}

const Era& StatelessEra() {
  static const Stateless era;
  return era;
}

// Endpoints are compared as exact strings: the same address with and without a trailing slash
// counts as two.
const Era* EraMemo::Find(std::string_view endpoint) const {
  for (const auto& [e, era] : known_) {
    if (e == endpoint) return era;
  }
  return nullptr;
}

// Replaces the era of a known endpoint, so there is one entry for each. Only the address of `era`
// is stored; it must outlive the memo, as the two shared instances do.
void EraMemo::Remember(std::string endpoint, const Era& era) {
  for (auto& [e, known] : known_) {
    if (e == endpoint) {
      known = &era;
      return;
    }
  }
  known_.emplace_back(std::move(endpoint), &era);
}

std::string ShownMessage(std::string_view message) {
  if (message.size() <= kMaxShownMessage) return std::string(message);
  // The message is longer than this here, so message[cut] is a valid index, and it is the first
  // byte to be dropped. If a three-byte character starts at 4095, byte 4096 is a continuation and
  // the cut moves back to 4095, leaving the character out whole.
  std::size_t cut = kMaxShownMessage;
  // Back to the start of a character (UTF-8 continuation bytes are 10xxxxxx).
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  // Counts from the adjusted cut: 5000 bytes cut at 4095 report 905 more.
  return std::string(message.substr(0, cut)) + "… (" + std::to_string(message.size() - cut) + " bytes more)";
}

}  // namespace zorv::mcp
