// The client half of MCP's streamable HTTP transport: every message is a POST to one endpoint;
// answers come back as one JSON body or as an event stream, which is resumed with GET and
// Last-Event-ID when it breaks off before the answer; DELETE ends the session on the server.
//
// Error texts follow the Go MCP SDK's, which users of MCP tools know: "sending \"m\": ..." for
// the request that failed, "rejected by transport" for failures worth retrying, "session not
// found" when the server has forgotten the session.
//
// What a request carries and what a session is depend on the era the connection speaks (era.h):
// the handshake's by default, the stateless revision's once told so.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "http/http.h"
#include "mcp/era.h"
#include "mcp/jsonrpc.h"

namespace zorv::mcp {

// How long what still goes out after the user asked to stop is waited for.
inline constexpr std::chrono::milliseconds kStopWait{1000};

struct TransportOptions {
  std::string endpoint;
  // Never a client that adds credentials meant for another service.
  http::Client* http_client = nullptr;  // http::DefaultClient() when null
  // Attempts at resuming a broken event stream, and the first back-off step (1.5 times longer
  // per attempt, at most 30 seconds, plus a random part below the step).
  int max_retries = 5;
  std::chrono::milliseconds reconnect_delay{1000};
};

// On the failure of a session the server no longer knows (HTTP 404): it needs no DELETE.
struct SessionMissing : ErrorPayload {};

// On failures that end only the one request (the server was busy, the request never left).
struct Rejected : ErrorPayload {};

// On a refusal (4xx, 5xx) whose JSON body held a JSON-RPC error: how the server explained it. The text
// of the failure stays that of the status; the caller decides whether the explanation is shown.
struct Refusal : ErrorPayload {
  int status = 0;
  jsonrpc::WireError error;
  std::shared_ptr<const json::Document> document;  // holds error.data
};

// On the failure of a request whose answer was lost with its stream, which the server may or may
// not have acted on.
struct AnswerLost : ErrorPayload {};

class StreamableConnection {
 public:
  explicit StreamableConnection(TransportOptions options);
  ~StreamableConnection();
  StreamableConnection(const StreamableConnection&) = delete;
  StreamableConnection& operator=(const StreamableConnection&) = delete;

  // Sends the request `body` (a JSON-RPC request with `id`) and waits for its response message,
  // answering what the server asks meanwhile where the era does. `extra` goes out where the era
  // sends such headers. With `max_answer`, an answer longer than that many bytes fails the request.
  Result<jsonrpc::Message> Call(std::int64_t id, std::string_view method, std::string body,
                                const ExtraHeaders& extra = {}, std::size_t max_answer = 0);
  // The same for a request that must still go out after the user asked to stop (Ctrl-C): it is
  // not ended by that request, and its answer is waited for at most kStopWait.
  Result<jsonrpc::Message> CallAfterStop(std::int64_t id, std::string_view method, std::string body,
                                         const ExtraHeaders& extra = {});
  // Sends a notification; only the status of the answer matters.
  Status Notify(std::string_view method, std::string body);

  // Hears the notifications that arrive on a request's event stream (progress of that request);
  // without one they are dropped.
  using NotificationHandler = std::function<void(const jsonrpc::Message&)>;
  void set_notification_handler(NotificationHandler handler) { on_notification_ = std::move(handler); }

  // The protocol version agreed in the handshake, sent with every later request.
  void set_protocol_version(std::string version) { protocol_version_ = std::move(version); }
  const std::string& session_id() const { return session_id_; }

  // Speaks `era` from now on, with its fixed protocol version and without a session id; a failure
  // of the handshake is forgotten. Returns that failure, so that a probe that finds the era wrong
  // can put it back with UseHandshake.
  std::optional<Error> UseEra(const Era& era);
  // Back to the handshake's era after such a probe, with the session's failure as it was.
  void UseHandshake(std::optional<Error> failure);
  const Era& era() const { return *era_; }

  // Ends the session: DELETE to the endpoint unless the server has already forgotten it. The
  // answer is not examined. Later calls do nothing.
  void Close();
  // Forgets the session without telling the server.
  void Abandon();

 private:
  struct Stream;

  // What the answer to a POST showed before its body.
  struct Head {
    bool seen = false;
    std::optional<Error> error;  // refused by status, or a session id that is not ours
    bool fails_session = false;
  };

  void SetMcpHeaders(http::Request& request) const;
  http::Request Post(std::string body) const;
  // Checks a POST answer's status and session id; false when the answer is refused.
  bool ReadHead(std::string_view label, const http::Response& response, Head& head);
  // The error of a POST that got no answer or a refused one; nullopt when the body may be read.
  std::optional<Error> HeadFailure(std::string_view label, const Result<http::Response>& sent, const Head& head);
  // The status check shared by POST and GET answers; nullopt for 2xx.
  std::optional<Error> CheckStatus(std::string_view label, int status) const;
  Result<jsonrpc::Message> Resume(Stream& stream);
  // Answers a server's request on its own thread; fails only when no thread can be had.
  Status Answer(const jsonrpc::Message& request);
  void JoinAnswers();
  Error Fail(Error error);

  TransportOptions options_;
  http::Client& client_;
  std::string session_id_;
  std::string protocol_version_;
  std::optional<Error> failure_;  // the session is broken; every later request fails with this
  bool closed_ = false;
  bool after_stop_ = false;  // the request being sent goes out after a request to stop
  const Era* era_ = &HandshakeEra();
  NotificationHandler on_notification_;
  // Replies to server requests, sent while a stream is open; each thread sets its flag when done,
  // so that a server asking without end keeps only a few threads alive.
  struct Answering {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Answering> answers_;
};

}  // namespace zorv::mcp
