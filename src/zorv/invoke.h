// Tool invocation: one MCP session, one tools/call with the collected arguments, and the result's
// text items on the output, JSON texts pretty-printed.
#pragma once

#include <ostream>
#include <string>

#include "base/error.h"
#include "http/http.h"
#include "json/printer.h"
#include "json/writer.h"
#include "mcp/client.h"
#include "zorv/asking.h"
#include "zorv/types.h"

namespace zorv::app {

// Calls `toolName` (the full name the server listed) at `serverURL` with `args`, over `client`
// (see connectMCP). On success the text items have been written to `out`; on failure nothing
// has, and the error starts with "connecting to MCP server: ", "calling tool: ", "tool error: " or
// is "tool returned an error". Ctrl-C or SIGTERM stops the call, or the output part way, with
// base::InterruptedError once the session is closed.
// `listed` is what the tool's listing said for the call (mcpTool::ForCall). A result that marks an
// error and holds no text item but structured content fails with that content as compact JSON.
// `hooks`, when given, answer the tool's questions and show its progress (asking.h); their status
// line is gone before the result is written. A tool that asks where nobody can answer fails with
// a hint to run zorv at a terminal.
// A call the server runs as a task shows each of the task's status messages as one line on
// `status` (standard error at a terminal), when given.
Status invokeTool(http::Client& client, const std::string& serverURL, const std::string& toolName,
                  const ArgumentMap& args, std::ostream& out, mcp::EraMemo* eras = nullptr,
                  const mcp::ListedTool& listed = {}, TerminalHooks* hooks = nullptr, std::ostream* status = nullptr);

// The headers that mirror the arguments that `headers` name and `args` hold.
mcp::ExtraHeaders paramHeaders(const std::vector<mcp::ParamHeader>& headers, const ArgumentMap& args);

// The argument map as the "arguments" object: members in byte order of the names. A NaN or
// infinite number fails the writer.
void writeArguments(json::Writer& w, const ArgumentMap& args);

}  // namespace zorv::app
