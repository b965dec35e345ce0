// An MCP client session over streamable HTTP: the handshake, listing tools and calling one, and
// the closing of the session. One request at a time; the session is closed on destruction.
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
  std::shared_ptr<const json::Document> document;  // keeps the input schemas alive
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
  static Result<std::unique_ptr<Session>> Connect(const Implementation& client, const TransportOptions& transport);

  ~Session() { Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One page of tools (no cursor sent).
  Result<ListToolsResult> ListTools();

  // Calls tool `name`; `write_arguments` writes the value of "arguments" (an object).
  using ArgumentsWriter = std::function<void(json::Writer&)>;
  Result<CallToolResult> CallTool(std::string_view name, const ArgumentsWriter& write_arguments);

  // Ends the session on the server (DELETE) unless it is already gone there. Idempotent.
  void Close() { conn_.Close(); }

  const std::string& protocol_version() const { return protocol_version_; }
  const std::string& session_id() const { return conn_.session_id(); }

 private:
  explicit Session(const TransportOptions& transport) : conn_(transport) {}
  // Sends a request with the next id; the result value, or "calling %q: %w".
  Result<jsonrpc::Message> Request(std::string_view method, std::string_view params);

  StreamableConnection conn_;
  std::int64_t next_id_ = 1;
  std::string protocol_version_;
};

}  // namespace zorv::mcp
