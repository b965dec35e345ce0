// The gateway's control plane as zorv uses it: one ListMCPServers call per run, keeping the
// enabled servers in the order received.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "http/http.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"

namespace zorv::app {

// The enabled servers (without the tools the control plane lists for them, which zorv takes from
// the servers themselves), or an error reading "listing MCP servers: <cause>".
Result<std::vector<quorlin::api::vyn::v1alpha1::MCPServer>> listServers(http::Client& client,
                                                                        const std::string& baseURL);

// Reads a ListMCPServersResponse body into `message` (of that type) with every server's tools left
// out: true for exactly the bodies the message's own parsing accepts, with the same fields read.
bool parseListingWithoutTools(const std::string& body, google::protobuf::Message* message);

}  // namespace zorv::app
