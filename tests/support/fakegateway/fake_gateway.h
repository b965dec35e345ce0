// A gateway for tests, in the test's own process on 127.0.0.1: the control plane's ListMCPServers
// (Connect, binary protobuf, gzipped from 1 KiB as connect-node does) and an MCP server over the
// streamable HTTP transport at /mcp/v1/<name> for each hosted server, answering initialize,
// notifications, tools/list, tools/call and DELETE from static tool definitions. Every request is
// recorded. Start-up is a socket, not a Node process: a test can afford one per case.
//
//   testing::FakeGateway gw({{.name = "files", .description = "File access tools.",
//                             .tools = {{.name = "read", .inputSchema = R"({"type":"object"})"}}}});
//   gw.base_url();                 // http://127.0.0.1:PORT
//   gw.McpMethods("files");        // {"initialize", "notifications/initialized", "tools/list", "DELETE"}
//
// For answers no well-behaved gateway gives, `intercept` sees each request first.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted/scripted_server.h"

namespace zorv::testing {

struct FakeTool {
  std::string name{};
  std::string description{};  // left out of the listing when empty
  std::string inputSchema{};  // JSON text, listed exactly as written; empty: no "inputSchema" member
  // The tools/call result as JSON text, sent as written; empty: the call's arguments as one JSON
  // text item ({"content":[{"type":"text","text":"<arguments>"}]}).
  std::string result{};
};

struct FakeServer {
  std::string name{};
  std::string description{};
  bool enabled = true;
  // Reported as the server's url; when set, nothing is hosted here for it.
  std::string url{};
  std::vector<FakeTool> tools{};
  // The tools/list result as JSON text, sent as written in place of one made from `tools`.
  std::string listResult{};
  // When set, tools/list fails with this JSON-RPC error message (code -32603).
  std::string listError{};
  bool stateless = false;    // no session id; DELETE gets 405
  bool eventStream = false;  // answers as text/event-stream rather than application/json
};

class FakeGateway {
 public:
  // Control-plane calls need "Authorization: Bearer <token>" when `token` is not empty; MCP
  // endpoints never do.
  using Intercept = std::function<std::optional<Reply>(const RecordedRequest&)>;
  explicit FakeGateway(std::vector<FakeServer> servers, std::string token = {}, Intercept intercept = {});
  // So that FakeGateway gw({{.name = "one"}}) is not read as a copy.
  explicit FakeGateway(std::initializer_list<FakeServer> servers, std::string token = {}, Intercept intercept = {})
      : FakeGateway(std::vector<FakeServer>(servers), std::move(token), std::move(intercept)) {}

  // "http://127.0.0.1:PORT", without a trailing slash.
  std::string base_url() const;
  // Every request received, in order.
  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  // The requests whose target contains `needle`.
  std::vector<RecordedRequest> RequestsTo(std::string_view needle) const;
  // What reached the MCP server `name`, in order: the JSON-RPC method of each POST, or the HTTP
  // method of any other request ("DELETE").
  std::vector<std::string> McpMethods(std::string_view name) const;
  // The bodies of the tools/call requests to any server, in order.
  std::vector<std::string> CallBodies() const;

 private:
  Reply Handle(const RecordedRequest& request);
  Reply ListServers(const RecordedRequest& request) const;
  Reply Mcp(const FakeServer& server, const RecordedRequest& request);

  std::vector<FakeServer> servers_;
  std::string token_;
  Intercept intercept_;
  std::mutex mu_;
  int sessionsStarted_ = 0;
  std::vector<std::string> sessions_;  // ids handed out and not yet ended
  ScriptedServer server_;              // last: stops before the rest goes
};

// The development gateway's configuration (support/devgateway) for the same servers, its requests
// logged to "requests.jsonl": a table of cases runs against a FakeGateway in the test's process and
// against the development gateway's real MCP peers through the built program, from one list of
// servers. A server whose tools/list fails (listError) is listed there but not hosted, so that
// asking it for its tools fails too; listResult and tool results are a FakeGateway's alone. Names
// must be ones the development gateway takes (lower-case letters, digits and '-').
std::string DevGatewayConfig(const std::vector<FakeServer>& servers);

// The JSON-RPC method of an MCP request body, or empty.
std::string RpcMethod(std::string_view body);

}  // namespace zorv::testing
