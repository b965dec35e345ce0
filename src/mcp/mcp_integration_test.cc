// The MCP client against real servers built from the MCP TypeScript SDK, in every transport mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "http/http.h"
#include "json/reader.h"
#include "json/testing/values.h"
#include "json/writer.h"
#include "mcp/client.h"
#include "mcp/testing/node_mcp_server.h"

namespace zorv::mcp {
namespace {

using zorv::testing::NodeMcpServer;

// One request as the server logged it. An absent header and an empty one both read as "", so the
// version and session checks cannot tell them apart; authorization records presence alone,
// whatever the value.
struct Seen {
  std::string method;  // HTTP method
  std::string rpc;     // JSON-RPC method, empty for answers and bodiless requests
  std::string protocol_version, session_id;
  bool authorization;
};

// Fetches the server's log over plain HTTP. The strings are copied into Seen, since the parsed
// documents end with this function. A test that expects the closing DELETE in the log has to end
// its session before calling this.
std::vector<Seen> RequestsSeenBy(const NodeMcpServer& server) {
  http::Request r;
  r.url = server.Url("/__requests");
  auto resp = http::DefaultClient().Do(r);
  EXPECT_TRUE(resp.ok());
  auto doc = json::Parse(resp->body);
  EXPECT_TRUE(doc.ok());
  std::vector<Seen> out;
  for (json::Value v : doc->root().elements()) {
    Seen s;
    s.method = v.Find("method")->as_string();
    auto headers = *v.Find("headers");
    auto header = [&](const char* name) {
      auto h = headers.Find(name);
      return h ? std::string(h->as_string()) : std::string();
    };
    s.protocol_version = header("mcp-protocol-version");
    s.session_id = header("mcp-session-id");
    s.authorization = headers.Find("authorization").has_value();
    // A DELETE carries no body and an answer carries no method; both leave rpc empty rather than
    // failing.
    if (auto body = json::Parse(std::string(v.Find("body")->as_string())); body.ok()) {
      if (auto m = body->root().Find("method")) s.rpc = m->as_string();
    }
    out.push_back(s);
  }
  return out;
}

Result<std::unique_ptr<Session>> Connect(const NodeMcpServer& server) {
  TransportOptions t;
  t.endpoint = server.Url();
  return Session::Connect({"zorv", "0.1.0"}, t);
}

// Flattens the items into one string, so that a single comparison checks their number, order, type
// and text: one text item "done" gives "text:done;".
std::string Texts(const CallToolResult& r) {
  std::string out;
  for (const auto& c : r.content) out += c.type + ":" + std::string(c.text) + ";";
  return out;
}

TEST(McpServers, EveryTransportMode) {
  // Set so that the authorization check below means something: a client that took the token from
  // the environment would show it in the log.
  setenv("TALU_TOKEN", "control-plane-only", 1);
  for (std::string mode : {"stateful-sse", "stateful-json", "stateless-sse", "stateless-json"}) {
    SCOPED_TRACE(mode);
    NodeMcpServer server(mode);
    {
      // The session lives in this inner scope because its destruction sends the DELETE that must
      // be last in the log.
      auto s = Connect(server);
      ASSERT_TRUE(s.ok()) << s.error().text();
      EXPECT_EQ((*s)->protocol_version(), "2025-06-18");
      auto tools = (*s)->ListTools();
      ASSERT_TRUE(tools.ok()) << tools.error().text();
      std::vector<std::string> names;
      for (const auto& t : tools->tools) names.push_back(t.name);
      EXPECT_EQ(names, (std::vector<std::string>{"echo", "chatty", "roots", "ping"}));
      ASSERT_TRUE(tools->tools[0].input_schema.has_value());
      EXPECT_EQ(json::testing::Write(*tools->tools[0].input_schema).value(),
                R"({"properties":{"text":{"description":"What to echo","type":"string"}},"type":"object"})");

      auto echo =
          (*s)->CallTool("echo", [](json::Writer& w) { w.BeginObject().Key("text").String("<a&b>").EndObject(); });
      ASSERT_TRUE(echo.ok()) << echo.error().text();
      EXPECT_EQ(Texts(*echo), R"(text:{"text":"<a&b>"};)");
      // Progress and log notifications ahead of the answer are dropped.
      auto chatty = (*s)->CallTool("chatty", [](json::Writer& w) { w.BeginObject().EndObject(); });
      ASSERT_TRUE(chatty.ok()) << chatty.error().text();
      EXPECT_EQ(Texts(*chatty), "text:done;");
      // A tool the server does not know fails the call itself instead of giving a result with an
      // error flag; the server's message follows the method's name.
      auto unknown = (*s)->CallTool("nope", [](json::Writer& w) { w.BeginObject().EndObject(); });
      ASSERT_FALSE(unknown.ok());
      EXPECT_EQ(unknown.error().text(), R"(calling "tools/call": MCP error -32602: Tool nope not found)");
    }
    auto seen = RequestsSeenBy(server);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].rpc, "initialize");
    EXPECT_EQ(seen[1].rpc, "notifications/initialized");
    EXPECT_EQ(seen.back().method, "DELETE");
    // A prefix test: true for "stateful-sse" and "stateful-json", false for the two "stateless"
    // modes, where no request may carry a session id.
    bool stateful = mode.rfind("stateful", 0) == 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_FALSE(seen[i].authorization) << i;
      EXPECT_EQ(seen[i].protocol_version, i == 0 ? "" : "2025-06-18") << i;
      EXPECT_EQ(!seen[i].session_id.empty(), stateful && i > 0) << i;
    }
  }
  unsetenv("TALU_TOKEN");
}

// The tools' texts contain the client's own answers, an empty root list and an empty object, so
// each call can finish only after the client has answered in the middle of it.
TEST(McpServers, ServerRequestsAreAnsweredWhileTheStreamIsOpen) {
  NodeMcpServer server("stateful-sse");
  auto s = Connect(server);
  ASSERT_TRUE(s.ok()) << s.error().text();
  auto roots = (*s)->CallTool("roots", [](json::Writer& w) { w.BeginObject().EndObject(); });
  ASSERT_TRUE(roots.ok()) << roots.error().text();
  EXPECT_EQ(Texts(*roots), R"(text:{"roots":[]};)");
  auto ping = (*s)->CallTool("ping", [](json::Writer& w) { w.BeginObject().EndObject(); });
  ASSERT_TRUE(ping.ok()) << ping.error().text();
  EXPECT_EQ(Texts(*ping), "text:pong {};");
}

TEST(McpServers, OlderProtocolVersion) {
  NodeMcpServer server("stateful-json", "", {"--answer-version=2024-11-05"});
  {
    auto s = Connect(server);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ((*s)->protocol_version(), "2024-11-05");
    ASSERT_TRUE((*s)->ListTools().ok());
  }
  auto seen = RequestsSeenBy(server);
  // Initialize, the initialized notification, tools/list and the DELETE make exactly four, so
  // index 3 below is the DELETE.
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].protocol_version, "2024-11-05");
  EXPECT_EQ(seen[3].method, "DELETE");
}

// Refusing the version ends the exchange at once: one request in the log, and neither a
// notification nor a DELETE after it.
TEST(McpServers, UnacceptedProtocolVersion) {
  NodeMcpServer server("stateful-sse", "", {"--answer-version=1999-01-01"});
  auto s = Connect(server);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), R"(unsupported protocol version: "1999-01-01")");
  auto seen = RequestsSeenBy(server);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rpc, "initialize");
}

}  // namespace
}  // namespace zorv::mcp
