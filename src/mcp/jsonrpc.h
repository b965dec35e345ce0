// JSON-RPC 2.0 messages as MCP carries them: decoding what a server sends, encoding what the
// client sends, member for member in the order "jsonrpc", "id", "method", "params", "result".
#pragma once

#include <cstdint>
#include <initializer_list>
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
  // The message's text, kept only when it names a request state and holds an escaped UTF-16
  // surrogate: decoding loses what the server wrote there (a lone surrogate reads as U+FFFD), and
  // the request state goes back verbatim.
  std::string escaped_text;
};

// One message from its JSON text. Errors read "unmarshaling jsonrpc message: <reader error>",
// "invalid message version tag ...", "invalid ID type ...", "JSON RPC invalid request".
Result<Message> Decode(std::string text);

// The JSON text of the value at `path` (object keys from the root, compared as written, the last
// of equal keys winning) in the well-formed JSON `text`; nullopt when there is none. Linear in the
// text, at any depth.
std::optional<std::string_view> RawValue(std::string_view text, std::initializer_list<std::string_view> path);

// Compact JSON texts of the messages the client sends. `params` and `result` are JSON texts.
std::string EncodeRequest(std::int64_t id, std::string_view method, std::string_view params);
std::string EncodeNotification(std::string_view method, std::string_view params);
std::string EncodeResult(const Id& id, std::string_view result);
std::string EncodeError(const Id& id, std::int64_t code, std::string_view message);

}  // namespace zorv::mcp::jsonrpc
