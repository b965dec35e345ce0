// A scripted MCP server for the client's tests: it answers like a well-behaved server of the
// handshake's revisions with session id "s1", and a test replaces the answer to any JSON-RPC method
// (or to "GET" and "DELETE"). Header-only, for the MCP client's tests.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "mcp/client.h"
#include "support/scripted/scripted_server.h"

namespace zorv::mcp::testing {

using zorv::testing::RecordedRequest;
using zorv::testing::Reply;
using zorv::testing::ScriptedServer;

// Replies and texts the tests build their scripts from.
namespace fake_mcp {

inline constexpr char kInitBody[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"zorv","version":"0.1.0"},)"
    R"("protocolVersion":"2025-06-18","capabilities":{"roots":{"listChanged":true}}}})";

inline std::string RpcMethod(const RecordedRequest& r) {
  auto doc = json::Parse(r.body);
  if (!doc.ok()) return "";
  auto m = doc->root().Find("method");
  return m ? std::string(m->as_string()) : "";
}

inline Reply Json(std::string_view body, std::vector<std::string> headers = {}, int status = 200,
                  std::string_view reason = "OK") {
  headers.insert(headers.begin(), "Content-Type: application/json");
  return Reply::Http(status, reason, headers, body);
}

inline Reply Events(std::string_view stream, std::vector<std::string> headers = {}) {
  headers.insert(headers.begin(), "Content-Type: text/event-stream");
  return Reply::Http(200, "OK", headers, stream);
}

inline Reply Status(int status, std::string_view reason) { return Reply::Http(status, reason, {}, ""); }

inline std::string InitResult(std::string_view version = "2025-06-18") {
  return R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":")" + std::string(version) +
         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"s","version":"1"}}})";
}

inline constexpr char kToolsResult[] =
    R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"a","description":"A tool","inputSchema":{"type":"object"}},)"
    R"(null,{"name":"b","inputSchema":null}],"nextCursor":"next"}})";

}  // namespace fake_mcp

// Answers like a well-behaved server with session id "s1" unless a test replaces the answer to a
// JSON-RPC method (or to "GET" and "DELETE").
class FakeMcpServer {
 public:
  std::map<std::string, std::function<Reply(const RecordedRequest&)>> answers;

  FakeMcpServer()
      : server_([this](const RecordedRequest& r) {
          std::string key = r.method == "POST" ? fake_mcp::RpcMethod(r) : r.method;
          if (auto it = answers.find(key); it != answers.end()) return it->second(r);
          if (key == "initialize") return fake_mcp::Json(fake_mcp::InitResult(), {"Mcp-Session-Id: s1"});
          if (key == "notifications/initialized") return fake_mcp::Status(202, "Accepted");
          if (key == "tools/list") return fake_mcp::Json(fake_mcp::kToolsResult);
          if (key == "DELETE") return fake_mcp::Status(200, "OK");
          return fake_mcp::Status(400, "Bad Request");
        }) {}

  std::string Url() const { return server_.Url("/mcp"); }
  std::vector<RecordedRequest> requests() const { return server_.requests(); }

  // "POST initialize", "POST notifications/initialized", "DELETE", ...
  std::vector<std::string> Exchanges() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) {
      std::string m = fake_mcp::RpcMethod(r);
      out.push_back(m.empty() ? r.method : r.method + " " + m);
    }
    return out;
  }

  Result<std::unique_ptr<Session>> Connect(int max_retries = 5, EraMemo* eras = nullptr) const {
    TransportOptions t;
    t.endpoint = Url();
    t.max_retries = max_retries;
    t.reconnect_delay = std::chrono::milliseconds(1);
    return Session::Connect({"zorv", "0.1.0"}, t, eras);
  }

  // Connects, lists tools, closes; the listing's outcome.
  Result<ListToolsResult> ListTools() const {
    auto s = Connect();
    if (!s.ok()) return s.error();
    return (*s)->ListTools();
  }

 private:
  ScriptedServer server_;
};

}  // namespace zorv::mcp::testing
