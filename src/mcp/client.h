// An MCP client session over streamable HTTP: the handshake, listing tools and calling one, and
// the closing of the session. One request at a time; the session is closed on destruction.
//
// Two eras of the protocol are spoken. A session opens with the handshake (initialize) exactly as
// servers of the revisions up to 2025-11-25 expect it. A server of the stateless revision
// (2026-07-28) that serves only that revision refuses the handshake in its own way; the session
// then speaks that revision instead: no session, the protocol version, capabilities and client in
// every request's _meta, results that may ask for another round.
#pragma once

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
#include "mcp/streamable.h"

namespace zorv::mcp {

// The protocol version the client asks for, and the ones it accepts in the server's answer.
inline constexpr std::string_view kProtocolVersion = "2025-06-18";
inline constexpr std::string_view kAcceptedVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
// The stateless revision, spoken to servers that refuse the handshake for it.
inline constexpr std::string_view kStatelessVersion = "2026-07-28";
// Rounds of a tool call that the server answers with "input_required" and a state to send back.
inline constexpr int kMaxInputRounds = 8;
// Pages of a tool listing followed in the stateless revision.
inline constexpr int kMaxToolPages = 64;

// The endpoints of one run that turned out to speak only the stateless revision, so that a later
// session to one of them goes straight to it instead of being refused the handshake again.
class EraMemo {
 public:
  bool stateless(std::string_view endpoint) const;
  void set_stateless(std::string endpoint);

 private:
  std::vector<std::string> stateless_;
};

// The client's name and version, as servers see them in the handshake.
struct Implementation {
  std::string name;
  std::string version;
};

struct Tool {
  std::string name;
  std::string description;
  std::optional<json::Value> input_schema;  // absent when the server sent none, or null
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
  // Kept in the stateless revision only, whose results may carry their data only here.
  std::optional<json::Value> structured_content;
  std::shared_ptr<const json::Document> document;  // holds the texts of the content items
};

// The JSON-RPC error a server answered with; the error's text is its message alone.
struct RpcError : ErrorPayload {
  explicit RpcError(std::int64_t c) : code(c) {}
  std::int64_t code;
};

// A request whose answer does not fit in memory (an endless body or event, a huge result) fails
// with "calling %q: out of memory"; the memory it took is free again by then.
class Session {
 public:
  // Creating a session sends nothing; Connect does the handshake (initialize, the version check,
  // notifications/initialized). A failed handshake closes what it opened, except that a server
  // speaking an unaccepted version is left without a DELETE.
  // With `eras`, an endpoint known to speak only the stateless revision gets no handshake, and one
  // found so is remembered there.
  static Result<std::unique_ptr<Session>> Connect(const Implementation& client, const TransportOptions& transport,
                                                  EraMemo* eras = nullptr);

  ~Session() { Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The tools: after the handshake one page (no cursor sent), in the stateless revision every page
  // up to kMaxToolPages.
  Result<ListToolsResult> ListTools();

  // Calls tool `name`; `write_arguments` writes the value of "arguments" (an object). A result
  // that asks for another round with only a state is sent again with that state, up to
  // kMaxInputRounds times. `param_headers` go out in the stateless revision only.
  using ArgumentsWriter = std::function<void(json::Writer&)>;
  Result<CallToolResult> CallTool(std::string_view name, const ArgumentsWriter& write_arguments,
                                  const ExtraHeaders& param_headers = {});

  // Ends the session on the server (DELETE) unless it is already gone there. Idempotent.
  void Close() { conn_.Close(); }

  const std::string& protocol_version() const { return protocol_version_; }
  const std::string& session_id() const { return conn_.session_id(); }
  bool stateless() const { return conn_.stateless(); }

 private:
  Session(const TransportOptions& transport, Implementation client) : conn_(transport), client_(std::move(client)) {}
  // Sends a request with the next id; the result value, or "calling %q: %w".
  Result<jsonrpc::Message> Request(std::string_view method, std::string_view params, const ExtraHeaders& extra = {});
  // Whether a refused handshake came from a server of the stateless revision (asking it with
  // server/discover where the refusal alone does not tell).
  bool RefusedForStateless(const Error& refused);
  void UseStateless();
  // The _meta member that every request of the stateless revision carries.
  void WriteMeta(json::Writer& w) const;
  Result<ListToolsResult> ListAllTools();

  StreamableConnection conn_;
  Implementation client_;
  std::int64_t next_id_ = 1;
  std::string protocol_version_;
};

}  // namespace zorv::mcp
