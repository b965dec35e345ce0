// The server and tool levels of zorv's command tree: one command per enabled server, and under the
// targeted server one command per tool, whose flags come from the tool's input schema.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "zorv/types.h"

namespace zorv::app {

// What zorv reads of a server the gateway lists.
struct ServerInfo {
  std::string Name;
  std::string Description;
  std::string URL;  // empty: the gateway's own /mcp/v1/<name>
};

// Calls one tool; invokeTool over the run's MCP client in the program, something local in tests
// and benchmarks.
using ToolCaller = std::function<Status(const std::string& serverURL, const std::string& toolName,
                                        const ArgumentMap& args, std::ostream& out)>;

// Adds the command of `server`, with one command per tool in `tools`, as the root's last child.
// The tool commands keep the tools' schemas, so the list is taken over rather than copied.
void addServerCommand(cli::Command& root, const ServerInfo& server, std::vector<mcpTool> tools,
                      const std::string& baseURL, ToolCaller call);

// Declares a flag for each property of `schema` that can have one (see schemaFlags).
void addSchemaFlags(cli::Command& command, const inputSchema& schema);

// The values of the flags the user set, keyed by property name; fails naming every required
// property whose flag was not given.
Result<ArgumentMap> collectArguments(const cli::Command& command, const inputSchema& schema);

}  // namespace zorv::app
