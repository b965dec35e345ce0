#include "zorv/invoke.h"

#include <type_traits>
#include <variant>

#include "zorv/discovery.h"

namespace zorv::app {

void writeArguments(json::Writer& w, const ArgumentMap& args) {
  w.BeginObject();
  for (const auto& [name, value] : args) {
    w.Key(name);
    std::visit(
        [&w](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            w.String(v);
          } else if constexpr (std::is_same_v<T, double>) {
            w.Number(v);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            w.Int(v);
          } else if constexpr (std::is_same_v<T, bool>) {
            w.Bool(v);
          } else {
            w.BeginArray();
            for (const auto& s : v) w.String(s);
            w.EndArray();
          }
        },
        value);
  }
  w.EndObject();
}

Status invokeTool(http::Client& client, const std::string& serverURL, const std::string& toolName,
                  const ArgumentMap& args, std::ostream& out) {
  auto session = connectMCP(client, serverURL);
  if (!session.ok()) return Error::Wrap("connecting to MCP server: ", session.error());
  auto result = (*session)->CallTool(toolName, [&args](json::Writer& w) { writeArguments(w, args); });
  (*session)->Close();
  if (!result.ok()) return Error::Wrap("calling tool: ", result.error());

  if (result->is_error) {
    for (const auto& item : result->content) {
      if (item.type == "text") return Error("tool error: " + item.text);
    }
    return Error("tool returned an error");
  }
  // The whole result is in hand before the first byte goes out, so a failed call prints nothing.
  for (const auto& item : result->content) {
    if (item.type != "text") continue;
    json::PrettyPrintOrRaw(item.text, [&out](std::string_view piece) { out.write(piece.data(), piece.size()); });
    out.put('\n');
  }
  return Status::Ok();
}

}  // namespace zorv::app
