#include "support/fakegateway/fake_gateway.h"

#include <algorithm>

#include "json/reader.h"
#include "json/testing/values.h"
#include "json/writer.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"
#include "support/gzip/gzip.h"

namespace zorv::testing {
namespace {

namespace api = quorlin::api::vyn::v1alpha1;

constexpr std::string_view kListServers = "/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers";
constexpr std::string_view kMcpPrefix = "/mcp/v1/";

std::string Quote(std::string_view s) {
  json::Writer w;
  w.String(s);
  return w.Finish().value();
}

Reply ConnectError(int status, std::string_view reason, std::string_view code, std::string_view message) {
  return Reply::Http(status, reason, {"Content-Type: application/json"},
                     R"({"code":)" + Quote(code) + R"(,"message":)" + Quote(message) + "}");
}

// A JSON-RPC answer to a request the server could not take, with the HTTP status the SDK uses.
Reply RpcFailure(int status, std::string_view reason, int code, std::string_view message) {
  return Reply::Http(status, reason, {"Content-Type: application/json"},
                     R"({"jsonrpc":"2.0","error":{"code":)" + std::to_string(code) + R"(,"message":)" + Quote(message) +
                         R"(},"id":null})");
}

}  // namespace

std::string RpcMethod(std::string_view body) {
  auto doc = json::Parse(std::string(body));
  if (!doc.ok()) return "";
  auto method = doc->root().Find("method");
  return method ? std::string(method->as_string()) : "";
}

std::string DevGatewayConfig(const std::vector<FakeServer>& servers) {
  std::string out = R"({"requestLog": "requests.jsonl", "servers": [)";
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const FakeServer& s = servers[i];
    if (i > 0) out += ",";
    out += "\n  {\"name\": " + Quote(s.name) + ", \"description\": " + Quote(s.description);
    if (!s.enabled) out += R"(, "enabled": false)";
    if (!s.url.empty()) out += ", \"url\": " + Quote(s.url);
    if (s.url.empty() && s.listError.empty()) {
      out += R"(, "serve": {"tools": "static")";
      if (s.stateless) out += R"(, "session": "stateless")";
      if (s.eventStream) out += R"(, "response": "sse")";
      out += R"(, "definitions": [)";
      for (std::size_t j = 0; j < s.tools.size(); ++j) {
        const FakeTool& t = s.tools[j];
        if (j > 0) out += ", ";
        out += "{\"name\": " + Quote(t.name);
        if (!t.description.empty()) out += ", \"description\": " + Quote(t.description);
        if (!t.inputSchema.empty()) out += ", \"inputSchema\": " + t.inputSchema;
        out += "}";
      }
      out += "]}";
    }
    out += "}";
  }
  return out + "\n]}";
}

FakeGateway::FakeGateway(std::vector<FakeServer> servers, std::string token, Intercept intercept)
    : servers_(std::move(servers)),
      token_(std::move(token)),
      intercept_(std::move(intercept)),
      server_([this](const RecordedRequest& r) { return Handle(r); }) {}

std::string FakeGateway::base_url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

std::vector<RecordedRequest> FakeGateway::RequestsTo(std::string_view needle) const {
  std::vector<RecordedRequest> out;
  for (auto& r : requests())
    if (r.target.find(needle) != std::string::npos) out.push_back(std::move(r));
  return out;
}

std::vector<std::string> FakeGateway::McpMethods(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& r : requests()) {
    if (r.target != std::string(kMcpPrefix) + std::string(name)) continue;
    out.push_back(r.method == "POST" ? RpcMethod(r.body) : r.method);
  }
  return out;
}

std::vector<std::string> FakeGateway::CallBodies() const {
  std::vector<std::string> out;
  for (const auto& r : requests())
    if (r.method == "POST" && RpcMethod(r.body) == "tools/call") out.push_back(r.body);
  return out;
}

Reply FakeGateway::Handle(const RecordedRequest& request) {
  if (intercept_) {
    if (auto reply = intercept_(request)) return std::move(*reply);
  }
  if (request.target == kListServers && request.method == "POST") return ListServers(request);
  if (request.target.rfind(kMcpPrefix, 0) == 0) {
    const std::string_view name = std::string_view(request.target).substr(kMcpPrefix.size());
    for (const auto& s : servers_)
      if (s.url.empty() && s.name == name) return Mcp(s, request);
  }
  return Reply::Http(404, "Not Found", {}, "");
}

Reply FakeGateway::ListServers(const RecordedRequest& request) const {
  if (!token_.empty() && request.Header("Authorization") != "Bearer " + token_)
    return ConnectError(401, "Unauthorized", "unauthenticated", "missing or invalid bearer token");
  if (request.Header("Content-Type") != "application/proto") return Reply::Http(415, "Unsupported Media Type", {}, "");
  api::ListMCPServersResponse response;
  for (const auto& s : servers_) {
    api::MCPServer* m = response.add_mcp_servers();
    m->set_name(s.name);
    m->set_description(s.description);
    m->set_enabled(s.enabled);
    m->set_url(s.url);
  }
  std::string body = response.SerializeAsString();
  std::vector<std::string> headers = {"Content-Type: application/proto"};
  if (body.size() >= 1024 && request.Header("Accept-Encoding").find("gzip") != std::string::npos) {
    body = Gzip(body);
    headers.emplace_back("Content-Encoding: gzip");
  }
  return Reply::Http(200, "OK", headers, body);
}

Reply FakeGateway::Mcp(const FakeServer& server, const RecordedRequest& request) {
  if (request.method != "POST" && request.method != "DELETE")
    return RpcFailure(405, "Method Not Allowed", -32000, "Method not allowed.");
  if (request.method == "DELETE" && server.stateless)
    return RpcFailure(405, "Method Not Allowed", -32000, "Method not allowed.");

  auto doc = json::Parse(request.body);
  const bool initialize = request.method == "POST" && doc.ok() && RpcMethod(request.body) == "initialize";
  std::string session;
  if (!server.stateless) {
    std::lock_guard<std::mutex> lock(mu_);
    if (initialize) {
      session = "fake-session-" + std::to_string(++sessionsStarted_) + "-" + server.name;
      sessions_.push_back(session);
    } else {
      session = request.Header("Mcp-Session-Id");
      if (session.empty())
        return RpcFailure(400, "Bad Request", -32000, "Bad Request: Mcp-Session-Id header is required");
      auto it = std::find(sessions_.begin(), sessions_.end(), session);
      if (it == sessions_.end()) return RpcFailure(404, "Not Found", -32001, "Session not found");
      if (request.method == "DELETE") {
        sessions_.erase(it);
        return Reply::Http(200, "OK", {}, "");
      }
    }
  }
  if (!doc.ok()) return RpcFailure(400, "Bad Request", -32700, "Parse error");

  const json::Value message = doc->root();
  auto id = message.Find("id");
  if (!id) return Reply::Http(202, "Accepted", {}, "");  // a notification

  const std::string method = RpcMethod(request.body);
  auto params = message.Find("params");
  std::string result, error;
  if (method == "initialize") {
    auto version = params ? params->Find("protocolVersion") : std::nullopt;
    result = R"({"protocolVersion":)" + Quote(version ? version->as_string() : "") +
             R"(,"capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":)" + Quote(server.name) +
             R"(,"version":"1.0.0"}})";
  } else if (method == "tools/list" && !server.listError.empty()) {
    error = R"({"code":-32603,"message":)" + Quote("MCP error -32603: " + server.listError) + "}";
  } else if (method == "tools/list" && !server.listResult.empty()) {
    result = server.listResult;
  } else if (method == "tools/list") {
    result = R"({"tools":[)";
    for (size_t i = 0; i < server.tools.size(); ++i) {
      const FakeTool& t = server.tools[i];
      result += (i ? "," : "") + std::string(R"({"name":)") + Quote(t.name);
      if (!t.description.empty()) result += R"(,"description":)" + Quote(t.description);
      if (!t.inputSchema.empty()) result += R"(,"inputSchema":)" + t.inputSchema;
      result += "}";
    }
    result += "]}";
  } else if (method == "tools/call") {
    auto name = params ? params->Find("name") : std::nullopt;
    const std::string toolName(name ? name->as_string() : "");
    const FakeTool* tool = nullptr;
    for (const auto& t : server.tools)
      if (t.name == toolName) tool = &t;
    if (tool == nullptr) {
      error = R"({"code":-32602,"message":)" + Quote("MCP error -32602: Tool " + toolName + " not found") + "}";
    } else if (!tool->result.empty()) {
      result = tool->result;
    } else {
      auto arguments = params ? params->Find("arguments") : std::nullopt;
      std::string text = "{}";
      if (arguments) text = json::testing::Write(*arguments).value();
      result = R"({"content":[{"type":"text","text":)" + Quote(text) + "}]}";
    }
  } else {
    error = R"({"code":-32601,"message":"MCP error -32601: Method not found"})";
  }

  std::string answer = R"({"jsonrpc":"2.0","id":)" + json::testing::Write(*id).value() +
                       (error.empty() ? R"(,"result":)" + result : R"(,"error":)" + error) + "}";
  std::vector<std::string> headers;
  if (server.eventStream) {
    headers.emplace_back("Content-Type: text/event-stream");
    answer = "event: message\ndata: " + answer + "\n\n";
  } else {
    headers.emplace_back("Content-Type: application/json");
  }
  if (!session.empty()) headers.push_back("Mcp-Session-Id: " + session);
  return Reply::Http(200, "OK", headers, answer);
}

}  // namespace zorv::testing
