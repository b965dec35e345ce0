// Any text as a JSON-RPC message: decoding never crashes; a message it accepts has a method or an
// id, and the answers zorv would send to it (a result, an error) decode to the same id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "mcp/jsonrpc.h"

namespace {

namespace jsonrpc = zorv::mcp::jsonrpc;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorv::Result<jsonrpc::Message> m = jsonrpc::Decode(std::string(reinterpret_cast<const char*>(data), size));
  if (!m.ok()) return 0;
  Check(!m->method.empty() || !std::holds_alternative<std::monostate>(m->id));
  if (m->is_notification()) return 0;

  zorv::Result<jsonrpc::Message> result = jsonrpc::Decode(jsonrpc::EncodeResult(m->id, "{}"));
  Check(result.ok() && result->is_response() && result->id == m->id && result->result.has_value());

  std::string text = m->error ? m->error->message : m->method;
  std::int64_t code = m->error ? m->error->code : -32601;
  zorv::Result<jsonrpc::Message> error = jsonrpc::Decode(jsonrpc::EncodeError(m->id, code, text));
  Check(error.ok() && error->id == m->id && error->error && error->error->code == code &&
        error->error->message == text);
  return 0;
}
