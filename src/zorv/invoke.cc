#include "zorv/invoke.h"

#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/phases.h"
#include "json/writer.h"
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
  // Every way out closes the session: Close below, or the session's destructor.
  auto result = (*session)->CallTool(toolName, [&args](json::Writer& w) { writeArguments(w, args); });
  if (!result.ok()) return Error::Wrap("calling tool: ", result.error());

  if (result->is_error) {
    for (const auto& item : result->content) {
      if (item.type == "text") return Error("tool error: " + std::string(item.text));
    }
    return Error("tool returned an error");
  }
  // The whole result is in hand before the first byte goes out, so a failed call prints nothing.
  // Each text is also read as JSON before anything is written: reading is what needs memory in
  // proportion to the result, so a result too large to show fails before any of it is shown.
  try {
    std::vector<std::pair<std::string_view, std::optional<json::IndentedText>>> texts;
    for (const auto& item : result->content) {
      if (item.type != "text") continue;
      texts.emplace_back(item.text, json::IndentedText::Check(item.text));
    }
    const json::Sink sink = [&out](std::string_view piece) { out.write(piece.data(), piece.size()); };
    for (const auto& [text, indented] : texts) {
      // As json::PrettyPrintOrRaw writes a text.
      if (indented) {
        indented->Write(sink);
      } else {
        sink(text);
      }
      out.put('\n');
    }
  } catch (const std::bad_alloc&) {
    return Error::Wrap("calling tool: ", Error("out of memory"));
  }
  // The result is on its way to the user before the session ends: a server slow to answer the
  // closing DELETE holds the run, not the output.
  out.flush();
  ZORV_PHASE("result output");
  (*session)->Close();
  return Status::Ok();
}

}  // namespace zorv::app
