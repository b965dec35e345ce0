#include "limits/peers.h"

#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"
#include "support/spawn/spawn.h"

namespace zorv::limits {

using testing::RecordedRequest;
using testing::Reply;

namespace {

constexpr std::string_view kListPath = "/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers";

// The number after "id": in a request body, as text ("1" when absent).
std::string IdOf(const std::string& body) {
  auto at = body.find("\"id\":");
  if (at == std::string::npos) return "1";
  at += 5;
  auto end = body.find_first_not_of("0123456789", at);
  return body.substr(at, end - at);
}

Reply JsonRpc(const std::string& id, const std::string& result) {
  return Reply::Http(200, "OK", {"Content-Type: application/json", "Mcp-Session-Id: s1"},
                     R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + result + "}");
}

}  // namespace

std::string MethodOf(const std::string& body) {
  auto at = body.find("\"method\":\"");
  if (at == std::string::npos) return "";
  at += 10;
  return body.substr(at, body.find('"', at) - at);
}

std::string ListingBody(const std::string& mcpUrl) {
  quorlin::api::vyn::v1alpha1::ListMCPServersResponse response;
  auto* server = response.add_mcp_servers();
  server->set_name("m");
  server->set_url(mcpUrl);
  server->set_enabled(true);
  return response.SerializeAsString();
}

ScriptedPeers::ScriptedPeers(Script script)
    : script_(std::move(script)), server_([this](const RecordedRequest& r) { return Answer(r); }) {}

std::map<std::string, std::optional<std::string>> ScriptedPeers::Env() const {
  std::map<std::string, std::optional<std::string>> env;
  testsupport::WithoutTokenOrProxies(env);
  env.emplace("TALU_ENDPOINT", BaseUrl());
  return env;
}

Reply ScriptedPeers::Answer(const RecordedRequest& r) const {
  if (script_.replace) {
    if (auto reply = script_.replace(r)) return *std::move(reply);
  }
  if (r.target == kListPath) {
    return Reply::Http(200, "OK", {"Content-Type: application/proto"}, ListingBody(server_.Url("/mcp")));
  }
  if (r.method == "DELETE") return Reply::Http(200, "OK", {}, "");
  std::string method = MethodOf(r.body);
  if (method == "initialize") {
    return JsonRpc(IdOf(r.body), R"({"protocolVersion":"2025-06-18","capabilities":{"tools":{}},)"
                                 R"("serverInfo":{"name":"scripted","version":"1"}})");
  }
  if (method == "tools/list") return JsonRpc(IdOf(r.body), script_.toolsList);
  if (method == "tools/call") return JsonRpc(IdOf(r.body), script_.callResult);
  return Reply::Http(202, "Accepted", {}, "");  // notifications
}

}  // namespace zorv::limits
