// Tool discovery: one MCP session to a server, one page of its tools, each tool's JSON Schema for
// input decoded into zorv's records. Also the session set-up that the tool call shares.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/http.h"
#include "json/value.h"
#include "mcp/client.h"
#include "zorv/types.h"

namespace zorv::app {

// Opens an MCP session to `serverURL` as zorv ("zorv" "0.1.0") over `client`, which must never
// carry the control plane's bearer token. The session closes when it is destroyed.
// `eras` carries what the run learnt of servers that speak only the stateless revision.
Result<std::unique_ptr<mcp::Session>> connectMCP(http::Client& client, const std::string& serverURL,
                                                 mcp::EraMemo* eras = nullptr);

// Something the listing left out, said once on the error stream: a tool (Tool set) or pages.
struct listingWarning {
  std::string Tool;
  std::string Text;
};

// The tools of the server's first page (every page, from a server of the stateless revision), in
// the server's order. Errors start with "connecting to MCP server: ", "listing tools: " or
// "parsing input schema for <tool>: ". Every schema is checked to decode; decoding one is left to
// its tool's first use (toolSchema) where that check alone says it cannot fail. From a server of
// the stateless revision, tools whose header annotations break its rules are left out, each with
// a warning. Ctrl-C or SIGTERM stops the listing with base::InterruptedError once the session is
// closed.
Result<std::vector<mcpTool>> listTools(http::Client& client, const std::string& serverURL, mcp::EraMemo* eras = nullptr,
                                       std::vector<listingWarning>* warnings = nullptr);

// The tools of one page of a tools/list answer, as listTools reads them under `rules`. Reading by
// JSON Schema 2020-12 adds a warning for each property whose "$ref" it does not follow.
Result<std::vector<mcpTool>> toolsOfPage(mcp::ListToolsResult page, schemaRules rules = schemaRules::kHandshake,
                                         std::vector<listingWarning>* warnings = nullptr);

// The tool's input schema, decoded first when listTools left it for later. Such a schema passed
// the check that it decodes: should it fail all the same, that is a fault in zorv, and the error
// (which names the tool) says so. Throws std::bad_alloc when memory runs out.
Result<const inputSchema*> toolSchema(mcpTool& tool);
// A tool's input schema as listTools reads it: decoded as Go decodes the schema's JSON text once
// it has passed through a generic map (each object's members once per key, the last of equal keys,
// applied in byte order of the keys), with keys matched without regard to letter case (an exact
// match preferred). Errors carry the "parsing input schema for <toolName>: " prefix. Under JSON
// Schema 2020-12 (schema2020.h) reading never fails, and each property whose "$ref" is not
// followed adds a warning.
Result<inputSchema> decodeInputSchema(const std::string& toolName, const json::Value& schema,
                                      schemaRules rules = schemaRules::kHandshake,
                                      std::vector<listingWarning>* warnings = nullptr);

}  // namespace zorv::app
