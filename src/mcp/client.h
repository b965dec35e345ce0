// An MCP client session over streamable HTTP: the handshake, listing tools and calling one, and
// the closing of the session. One request at a time; the session is closed on destruction.
//
// Two eras of the protocol are spoken (era.h). A session opens with the handshake (initialize)
// exactly as servers of the revisions up to 2025-11-25 expect it; a server that serves only the
// stateless revision (2026-07-28) answers or refuses that handshake in its own way, and the
// session then speaks that revision instead. Connect decides which, and the session asks its era
// for everything that differs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "json/writer.h"
#include "mcp/era.h"
#include "mcp/param_headers.h"
#include "mcp/streamable.h"

namespace zorv::mcp {

// Rounds of a tool call that the server answers with "input_required" and a state to send back.
inline constexpr int kMaxInputRounds = 8;
// Pages of a tool listing followed where the era follows them.
inline constexpr int kMaxToolPages = 64;
// How much of an answer to server/discover is read: a list of versions and capabilities.
inline constexpr std::size_t kMaxDiscoverAnswer = 64 * 1024;
// How often a task is asked for its status: as the server suggests, within these bounds, and
// every kDefaultTaskPoll where it suggests nothing.
inline constexpr std::chrono::milliseconds kMinTaskPoll{100};
inline constexpr std::chrono::milliseconds kMaxTaskPoll{5000};
inline constexpr std::chrono::milliseconds kDefaultTaskPoll{1000};

// What a tool's annotations promise; only true counts.
struct ToolAnnotations {
  bool read_only = false;   // readOnlyHint
  bool idempotent = false;  // idempotentHint
};

struct Tool {
  std::string name;
  std::string description;
  std::optional<json::Value> input_schema;  // absent when the server sent none, or null
  ToolAnnotations annotations = {};
  // The listing's execution.taskSupport is "required": the tool runs only as a task.
  bool task_required = false;
};

// What a call takes from the tool's listing, which may have been made in another era than the
// call's: the annotations, and the properties mirrored into headers as the listing's era found
// them, or, when that era mirrors none, the input schema for the call's era to look at.
struct ListedTool {
  ToolAnnotations annotations = {};
  std::optional<std::vector<ParamHeader>> param_headers;  // checked by an era that mirrors them
  std::optional<json::Value> input_schema;                // in `document`
  std::shared_ptr<const json::Document> document;
  bool task_required = false;  // Tool::task_required
};

struct ListToolsResult {
  std::vector<Tool> tools;  // entries that were null are left out
  std::string next_cursor;
  std::shared_ptr<const json::Document> document;  // keeps the input schemas alive (every page's)
  // Why the listing stopped before the server's last page (a cursor seen before, too many pages).
  std::string warning;
};

// A content item of a tool result. Only text items carry something zorv-independent code reads;
// the other types are checked when decoded and then known by their type alone.
struct Content {
  std::string type;       // "text", "image", "audio", "resource_link", "resource", "tool_use", "tool_result"
  std::string_view text;  // of a text item, in the result's document
};

struct CallToolResult {
  bool is_error = false;
  std::vector<Content> content;
  // Kept where the era says results may carry their data only here (Era::keeps_structured_content).
  std::optional<json::Value> structured_content;
  std::shared_ptr<const json::Document> document;  // holds the texts of the content items
};

// The JSON-RPC error a server answered with; the error's text is its message alone.
struct RpcError : ErrorPayload {
  explicit RpcError(std::int64_t c) : code(c) {}
  std::int64_t code;
};

// What the program offers a session beyond the protocol: a person who answers a tool's questions
// (elicitation/create), and somewhere to show how far a request has come. Asked in the stateless
// era only; the handshake era's exchanges stay as they are.
class ClientHooks {
 public:
  virtual ~ClientHooks() = default;
  // Whether elicitation/create can be answered; requests then declare the capability.
  virtual bool can_elicit() const = 0;
  // Answers the input request `request` ({"method":"elicitation/create","params":{...}}), keyed
  // `key` in the tool's inputRequests: the ElicitResult's JSON text. Fails when the question could
  // not be asked (the error travels up as the call's).
  virtual Result<std::string> Elicit(std::string_view key, const json::Value& request) = 0;
  // Whether requests ask for progress (carry a progress token).
  virtual bool wants_progress() const = 0;
  // One notifications/progress of the request under way.
  virtual void Progress(double progress, std::optional<double> total, std::string_view message) = 0;
};

// On the failure of a tool that asked for elicitation, which the session could not answer: no
// hooks answer it (nobody to ask).
struct InputUnanswered : ErrorPayload {};

// A request whose answer does not fit in memory (an endless body or event, a huge result) fails
// with "calling %q: out of memory"; the memory it took is free again by then.
class Session {
 public:
  // Creating a session sends nothing; Connect does the handshake (initialize, the version check,
  // notifications/initialized). A failed handshake closes what it opened, except that a server
  // speaking an unaccepted version is left without a DELETE.
  // With `eras`, an endpoint known to speak only the stateless revision gets no handshake, and one
  // found so is remembered there. A server that answers initialize with the stateless revision's
  // version, or refuses it the way such a server does, is spoken to in that revision.
  static Result<std::unique_ptr<Session>> Connect(const Implementation& client, const TransportOptions& transport,
                                                  EraMemo* eras = nullptr);

  ~Session() { Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The tools: one page (no cursor sent), or every page up to kMaxToolPages where the era follows
  // them.
  Result<ListToolsResult> ListTools();

  // Calls tool `name`; `write_arguments` writes the value of "arguments" (an object). A result
  // that asks for another round with only a state is sent again with that state, up to
  // kMaxInputRounds times. `param_headers` go out where the era mirrors arguments into headers.
  // Where the era sends lost requests again, a call is not (its outcome is unknown).
  using ArgumentsWriter = std::function<void(json::Writer&)>;
  Result<CallToolResult> CallTool(std::string_view name, const ArgumentsWriter& write_arguments,
                                  const ExtraHeaders& param_headers = {});
  // The headers that mirror the arguments the given annotations name.
  using HeaderValues = std::function<ExtraHeaders(const std::vector<ParamHeader>&)>;
  // The same for a tool as `listed`: where the era mirrors arguments, the call finds which (from
  // the listing, or from the schema when the listing's era did not look), and fails when the
  // tool's annotations break the era's rules; a server that finds the headers wrong (-32020) has
  // the tools listed again and the call retried once. A lost answer has the call sent again when
  // the tool says it is read-only or idempotent.
  Result<CallToolResult> CallTool(std::string_view name, const ArgumentsWriter& write_arguments,
                                  const ListedTool& listed, const HeaderValues& header_values);

  // What the program offers while a call runs (see ClientHooks); null: nothing. Not owned; lives
  // as long as the calls made with it.
  void set_hooks(ClientHooks* hooks);

  // A call that the server runs as a task (one the client asked for where the era asks, or one the
  // server chose) is followed to its end: its status asked for at the server's pace, and its
  // result taken once it completes. A task that fails or is cancelled fails the call; Ctrl-C or
  // SIGTERM meanwhile cancels the task on the server (waited for briefly) and fails the call.
  // Each new status message of the task goes to `observer`, when there is one.
  using TaskStatusObserver = std::function<void(std::string_view message)>;
  void set_task_status_observer(TaskStatusObserver observer) { task_status_ = std::move(observer); }

  // Ends the session on the server (DELETE) unless it is already gone there. Idempotent.
  void Close() { conn_.Close(); }

  const std::string& protocol_version() const { return protocol_version_; }
  const std::string& session_id() const { return conn_.session_id(); }
  // The era the session speaks, decided by Connect.
  const Era& era() const { return conn_.era(); }

 private:
  Session(const TransportOptions& transport, Implementation client)
      : conn_(transport), client_(std::move(client)), endpoint_(transport.endpoint) {}
  // Decides the session's era: the one place that does (see Connect).
  Status Open(EraMemo* eras);
  // Sends a request with the next id; the result value, or "calling %q: %w". A request whose
  // answer was lost is sent again once with a new id where the era does so and `may_repeat`.
  Result<jsonrpc::Message> Request(std::string_view method, std::string_view params, const ExtraHeaders& extra = {},
                                   bool may_repeat = true, std::size_t max_answer = 0);
  // Whether a refused handshake came from a server of the stateless revision (asking it with
  // server/discover where the refusal alone does not tell).
  bool RefusedForStateless(const Error& refused);
  void Use(const Era& era, EraMemo* eras);
  // The arguments mirrored into headers for a call of `listed` in this session's era.
  Result<ExtraHeaders> MirroredHeaders(const ListedTool& listed, const HeaderValues& header_values) const;
  Result<CallToolResult> Call(std::string_view name, const ArgumentsWriter& write_arguments,
                              const ExtraHeaders& param_headers, bool may_repeat, bool task_required = false);
  // The _meta of the next request: what the hooks offer, and a fresh progress token.
  RequestMeta NextMeta();
  // Progress reported on the stream of the request under way, for the hooks.
  void Heard(const jsonrpc::Message& notification);
  // The inputResponses object (JSON text) answering an input_required result's inputRequests.
  Result<std::string> Answer(const json::Value& input_requests);
  // The answer `m` to a tools/call, or where it created a task, that task's result as the answer
  // (tasks.cc).
  Result<jsonrpc::Message> AwaitIfTask(jsonrpc::Message m, bool asked_for_task);
  Result<jsonrpc::Message> AwaitTask(const json::Value& created, const std::shared_ptr<const json::Document>& document);
  // Tells the server to cancel the task, after the user asked to stop; the answer is not waited
  // for long, nor examined.
  void CancelTask(std::string_view id);

  StreamableConnection conn_;
  Implementation client_;
  std::string endpoint_;
  std::int64_t next_id_ = 1;
  std::string protocol_version_;
  ClientHooks* hooks_ = nullptr;
  std::int64_t progress_seq_ = 0;
  std::string progress_token_;  // of the request under way; empty: none
  TaskStatusObserver task_status_;
};

}  // namespace zorv::mcp
