// How zorv turns the gateway's and the MCP servers' names into command-line words: which server a
// command line is about, the short command names of tools, the flag names of schema properties,
// and the first line of a description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zorv/types.h"

namespace zorv::app {

// The server the command line is about, decided from the raw arguments before the command tree
// parses them; empty when none. Only this server's tools are fetched.
std::string targetedServer(const std::vector<std::string>& arguments, const std::vector<std::string>& serverNames);

// The MCP endpoint of a server: its own url, or the gateway's /mcp/v1/<name>.
std::string serverURL(std::string_view baseURL, std::string_view name, std::string_view url);

// The first line of a description, trimmed of Unicode white space.
std::string firstLine(std::string_view text);

// A tool's short command name: the tool name without the "<server>_" prefix, last "_" piece,
// lower-cased.
std::string simplifyToolName(std::string_view server, std::string_view tool);

// The command names of one server's tools, in the tools' order; tools whose short names clash get
// the last two "_" pieces joined by "-", and a full name listed again the name of its first listing.
std::vector<std::string> deduplicateNames(std::string_view server, const std::vector<mcpTool>& tools);

// A property name as a flag name: camelCase and snake_case become kebab-case, lower-cased.
std::string schemaNameToFlag(std::string_view name);

}  // namespace zorv::app
