#include "zorv/gateway.h"

#include "quorlin/api/vyn/v1alpha1/mcp_server.connect.h"

namespace zorv::app {

namespace api = quorlin::api::vyn::v1alpha1;

Result<std::vector<api::MCPServer>> listServers(http::Client& client, const std::string& baseURL) {
  auto service = api::NewMCPServerServiceClient(&client, baseURL);
  auto response = service.ListMCPServers(connect::Request<api::ListMCPServersRequest>{});
  if (!response.ok()) return Error::Wrap("listing MCP servers: ", response.error());
  std::vector<api::MCPServer> servers;
  for (auto& s : *response->message.mutable_mcp_servers()) {
    if (!s.enabled()) continue;
    // Tools are listed by the servers themselves: the control plane's copies (schemas included)
    // are let go now rather than held through the rest of the run.
    google::protobuf::RepeatedPtrField<api::MCPTool>().Swap(s.mutable_tools());
    servers.push_back(std::move(s));
  }
  return servers;
}

}  // namespace zorv::app
