// JSON-RPC 2.0 messages as MCP carries them: decoding what a server sends, encoding what the
// client sends, member for member in the order "jsonrpc", "id", "method", "params", "result".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "json/value.h"

namespace zorv::mcp::jsonrpc {

// A request id: none (notifications), a number, or a string.
using Id = std::variant<std::monostate, std::int64_t, std::string>;

struct WireError {
  std::int64_t code = 0;
  std::string message;
  std::optional<json::Value> data;  // in the message's document; absent when the error had none
};

struct Message {
  // A request or notification has a method; a response has none.
  bool is_response() const { return method.empty(); }
  bool is_notification() const { return !is_response() && std::holds_alternative<std::monostate>(id); }

  Id id;
  std::string method;
  std::optional<json::Value> params;
  std::optional<json::Value> result;  // absent when the response carried none
  std::optional<WireError> error;
  std::shared_ptr<const json::Document> document;  // keeps params and result alive
};

// One message from its JSON text. Errors read "unmarshaling jsonrpc message: <reader error>",
// "invalid message version tag ...", "invalid ID type ...", "JSON RPC invalid request".
Result<Message> Decode(std::string text);

// Compact JSON texts of the messages the client sends. `params` and `result` are JSON texts.
std::string EncodeRequest(std::int64_t id, std::string_view method, std::string_view params);
std::string EncodeNotification(std::string_view method, std::string_view params);
std::string EncodeResult(const Id& id, std::string_view result);
std::string EncodeError(const Id& id, std::int64_t code, std::string_view message);

}  // namespace zorv::mcp::jsonrpc
