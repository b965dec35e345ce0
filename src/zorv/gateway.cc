#include "zorv/gateway.h"

#include "quorlin/api/vyn/v1alpha1/mcp_server.connect.h"

namespace zorv::app {

namespace api = quorlin::api::vyn::v1alpha1;

Result<std::vector<api::MCPServer>> listServers(http::Client& client, const std::string& baseURL) {
  auto service = api::NewMCPServerServiceClient(&client, baseURL);
  auto response = service.ListMCPServers(connect::Request<api::ListMCPServersRequest>{});
  if (!response.ok()) return Error::Wrap("listing MCP servers: ", response.error());
  std::vector<api::MCPServer> servers;
  for (auto& s : *response->message.mutable_mcp_servers())
    if (s.enabled()) servers.push_back(std::move(s));  // with its tools: moved, not copied
  return servers;
}

}  // namespace zorv::app
