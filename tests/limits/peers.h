// A gateway's control plane and one MCP server, "m", answered by one scripted server: the listing
// names "m" at this server's /mcp, and MCP requests get answers from a script. Tests replace any
// answer they want to make hostile.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/scripted/scripted_server.h"

namespace zorv::limits {

struct Script {
  std::string toolsList = R"({"tools":[]})";     // the tools/list result
  std::string callResult = R"({"content":[]})";  // the tools/call result
  // Asked first; an answer it gives replaces the scripted one.
  std::function<std::optional<testing::Reply>(const testing::RecordedRequest&)> replace;
};

class ScriptedPeers {
 public:
  explicit ScriptedPeers(Script script);

  std::string BaseUrl() const { return server_.Url(""); }
  // TALU_ENDPOINT at this server; no token, no proxy.
  std::map<std::string, std::optional<std::string>> Env() const;
  testing::ScriptedServer& server() { return server_; }

 private:
  testing::Reply Answer(const testing::RecordedRequest& request) const;

  Script script_;
  testing::ScriptedServer server_;
};

// The JSON-RPC method of a request body, or empty.
std::string MethodOf(const std::string& body);

// A body of the listing: the Connect response naming server "m" at `mcpUrl`.
std::string ListingBody(const std::string& mcpUrl);

}  // namespace zorv::limits
