// The two eras of MCP that the client speaks, each one object: what a request carries and how its
// answer is read, what a session is, which results are valid and how a tool's input is described.
//
// The handshake era (revisions up to 2025-11-25) opens a session with initialize, keeps it by id,
// resumes broken event streams and ends the session with DELETE. The stateless era (2026-07-28)
// has no session: every request names the protocol version, the client and its capabilities in
// its _meta and its method in a header, a broken stream loses the request (which is sent again),
// results say whether they are complete, and arguments are mirrored into headers for gateways.
//
// Which era an endpoint speaks is decided once per session, by Session::Connect (client.h), and
// remembered for the run in an EraMemo. Everything else asks the era, never a flag of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "http/http.h"
#include "json/value.h"
#include "json/writer.h"
#include "mcp/jsonrpc.h"

namespace zorv::mcp {

// The client's name and version, as servers see them in the handshake.
struct Implementation {
  std::string name;
  std::string version;
};

// What one request's _meta says beyond the era's fixed members, where the era has a _meta.
struct RequestMeta {
  // A person can answer elicitation/create (form and URL) in the middle of the request.
  bool elicitation = false;
  // Progress of the request is reported under this token; empty: none asked for.
  std::string_view progress_token;
};

// Headers a request carries besides the transport's own ("Mcp-Name", "Mcp-Param-...").
using ExtraHeaders = std::vector<std::pair<std::string, std::string>>;

class Era {
 public:
  virtual ~Era() = default;

  // The protocol version every request of the era names; empty when a handshake agrees on it.
  virtual std::string_view fixed_version() const = 0;

  // --- Requests.
  // The "_meta" member of a request's params, when the era has one.
  virtual void WriteMeta(json::Writer& w, const Implementation& client, const RequestMeta& meta) const = 0;
  // The protocol headers of every request (the DELETE and stream resumptions included):
  // `version` as agreed or fixed, `session_id` when there is one.
  virtual void SetProtocolHeaders(http::Request& request, const std::string& version,
                                  const std::string& session_id) const = 0;
  // The headers a POST of `method` carries on top, `extra` among them where the era sends them.
  virtual void SetMethodHeaders(http::Request& request, std::string_view method, const ExtraHeaders& extra) const = 0;
  // What a tools/call of `tool` adds to the headers: its name and its mirrored arguments.
  virtual ExtraHeaders CallHeaders(std::string_view tool, const ExtraHeaders& param_headers) const = 0;

  // --- The session.
  // A session id kept, a 404 read as the session gone, and a DELETE at the end.
  virtual bool has_session() const = 0;
  // An event stream that breaks off is resumed with GET and Last-Event-ID.
  virtual bool resumes_streams() const = 0;
  // Requests the server sends on a stream (ping, roots/list) are answered.
  virtual bool answers_server_requests() const = 0;
  // A request whose answer was lost with its stream is sent again, once, with a new id.
  virtual bool reissues_lost_requests() const = 0;

  // Input that a result asks for (input_required) can be answered in a later round, where the
  // program offers answers; the era's requests then declare what it can answer.
  virtual bool answers_input_requests() const = 0;

  // --- Results.
  // Checks the "resultType" of a complete result of `record`.
  virtual Status CheckComplete(const json::Value& result, std::string_view record) const = 0;
  // Tool results keep their structured content, which may be all the data they carry.
  virtual bool keeps_structured_content() const = 0;
  // tools/list is followed through every page (up to kMaxToolPages), not only the first.
  virtual bool follows_tool_pages() const = 0;
  // A refusal's JSON-RPC error is shown in place of the HTTP status's text.
  virtual bool explains_refusals() const = 0;
  // A JSON-RPC error as the user reads it: its message, and in the stateless era what the
  // request lacked where the message does not say.
  virtual std::string Explained(const jsonrpc::WireError& e) const = 0;

  // --- Tools.
  // Tool arguments annotated with "x-mcp-header" go out as headers too, and a tool whose
  // annotations break the rules is not offered.
  virtual bool mirrors_param_headers() const = 0;
  // Input schemas are read as JSON Schema 2020-12 rather than by the handshake era's rules.
  virtual bool json_schema_2020() const = 0;

  // --- Tasks (tasks.cc). In the handshake era the client asks for a task, for a tool whose
  // listing requires one, and takes the result with tasks/result; in the stateless era the server
  // decides, and the task's last status carries the result.
  virtual bool asks_for_tasks() const = 0;
  virtual bool task_status_holds_result() const = 0;
};

// The two eras; each lives for the program's lifetime.
const Era& HandshakeEra();
const Era& StatelessEra();

// The protocol versions the handshake asks for and accepts, and the stateless revision.
inline constexpr std::string_view kProtocolVersion = "2025-06-18";
inline constexpr std::string_view kAcceptedVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
inline constexpr std::string_view kStatelessVersion = "2026-07-28";
// The stateless revision's extension for tasks, which every request declares.
inline constexpr std::string_view kTasksExtension = "io.modelcontextprotocol/tasks";

// The endpoints of one run whose era is known, so that a later session to one of them goes
// straight to it instead of being refused the handshake again.
class EraMemo {
 public:
  // The era found for `endpoint`, or null when none was.
  const Era* Find(std::string_view endpoint) const;
  void Remember(std::string endpoint, const Era& era);

 private:
  std::vector<std::pair<std::string, const Era*>> known_;
};

// A JSON-RPC error message as shown: a long one cut at kMaxShownMessage bytes (at a character's
// start) with how much more there was, "… (N bytes more)".
inline constexpr std::size_t kMaxShownMessage = 4096;
std::string ShownMessage(std::string_view message);

}  // namespace zorv::mcp
