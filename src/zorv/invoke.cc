#include "zorv/invoke.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/interrupt.h"
#include "base/phases.h"
#include "json/writer.h"
#include "platform/platform.h"
#include "zorv/discovery.h"
#include "zorv/schemaflags.h"
#include "zorv/texts.h"

namespace zorv::app {

void writeArguments(json::Writer& w, const ArgumentMap& args) {
  w.BeginObject();
  for (const auto& [name, value] : args) {
    w.Key(name);
    writeValue(w, value);
  }
  w.EndObject();
}

mcp::ExtraHeaders paramHeaders(const std::vector<mcp::ParamHeader>& headers, const ArgumentMap& args) {
  mcp::ExtraHeaders out;
  for (const auto& h : headers) {
    auto it = args.find(h.property);
    if (it == args.end()) continue;
    std::optional<std::string> value = headerValue(it->second);
    if (!value) continue;
    out.emplace_back("Mcp-Param-" + h.name, std::move(*value));
  }
  return out;
}

Status invokeTool(http::Client& client, const std::string& serverURL, const std::string& toolName,
                  const ArgumentMap& args, std::ostream& out, mcp::EraMemo* eras, const mcp::ListedTool& listed,
                  TerminalHooks* hooks, std::ostream* status) {
  // Ctrl-C or SIGTERM while the call runs ends its exchange, or the writing of its result; the
  // session is then closed (after the handshake: a DELETE, waited for briefly; the stateless
  // revision's call ends with its stream) and the interruption goes up to end the process.
  platform::CaughtInterrupts caught;
  auto session = connectMCP(client, serverURL, eras);
  if (!session.ok()) {
    if (int signal = base::Interrupted()) return base::InterruptedError(signal);
    return Error::Wrap("connecting to MCP server: ", session.error());
  }
  (*session)->set_hooks(hooks);
  if (status) {
    (*session)->set_task_status_observer([status](std::string_view message) {
      // One line each, whatever the message holds.
      std::string line(message);
      for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 2) line.replace(at, 1, "\\n");
      *status << line << '\n' << std::flush;
    });
  }
  // Every way out closes the session: Close below, or the session's destructor.
  auto result = (*session)->CallTool(
      toolName, [&args](json::Writer& w) { writeArguments(w, args); }, listed,
      [&args](const std::vector<mcp::ParamHeader>& headers) { return paramHeaders(headers, args); });
  if (int signal = base::Interrupted()) {
    (*session)->Close();
    return base::InterruptedError(signal);
  }
  if (hooks) hooks->Erase();
  if (!result.ok()) {
    Error failed = Error::Wrap("calling tool: ", result.error());
    if (result.error().Find<mcp::InputUnanswered>()) {
      return Error(failed.text() + std::string(texts::kAnswerAtTerminal), failed);
    }
    return failed;
  }

  if (result->is_error) {
    for (const auto& item : result->content) {
      if (item.type == "text") return Error("tool error: " + std::string(item.text));
    }
    // An era that keeps structured content may carry the error's details only there.
    if (result->structured_content) {
      json::Writer w;
      w.Write(*result->structured_content);
      if (auto text = w.Finish(); text.ok()) return Error("tool error: " + *text);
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
    // A result may carry its data only as structured content where the era keeps it: shown as that
    // data's JSON text would be.
    std::string structured;
    if (texts.empty() && result->structured_content) {
      json::Writer w;
      w.Write(*result->structured_content);
      auto text = w.Finish();
      if (text.ok()) {
        structured = std::move(text).value();
        texts.emplace_back(structured, json::IndentedText::Check(structured));
      }
    }
    // Written in pieces of at most 64 KiB, and no more after Ctrl-C: a large result to a slow reader
    // stops within a piece of the signal, not after all of it.
    static constexpr std::size_t kPiece = 64 * 1024;
    const json::Sink sink = [&out](std::string_view piece) {
      while (!piece.empty() && !base::Interrupted()) {
        const std::size_t n = std::min(piece.size(), kPiece);
        out.write(piece.data(), static_cast<std::streamsize>(n));
        piece.remove_prefix(n);
      }
    };
    for (const auto& [text, indented] : texts) {
      // One JSON value indented (json/printer.h), any other text as it is.
      if (indented) {
        indented->Write(sink, [] { return base::Interrupted() != 0; });
      } else {
        sink(text);
      }
      sink("\n");
    }
  } catch (const std::bad_alloc&) {
    return Error::Wrap("calling tool: ", Error("out of memory"));
  }
  // The result is on its way to the user before the session ends: a server slow to answer the
  // closing DELETE holds the run, not the output.
  out.flush();
  ZORV_PHASE("result output");
  (*session)->Close();
  if (int signal = base::Interrupted()) return base::InterruptedError(signal);
  return Status::Ok();
}

}  // namespace zorv::app
