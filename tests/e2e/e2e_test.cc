// zorv as its users meet it: the built program, run with its environment, against the development
// gateway's control plane (connect-node) and MCP servers (the MCP SDK in each of its transport
// modes). The gateway's request log shows what reached the peers. Everything a real peer does not
// add is tested in-process (run_test.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/devgateway/gateway_suite.h"

namespace zorv::e2e {
namespace {

// One gateway for the whole suite (its start-up is most of a test's time): it wants a token on the
// control plane and serves a file server (stateful, JSON answers), an echoing tool in each of the
// other transport modes, and 40 more servers whose listing passes 1 KiB, so that connect-node
// gzips it. Each test sees only the requests made since it began.
constexpr const char* kToken = "s3cret tok";

std::string gatewayConfig() {
  std::string config = R"({"token": ")" + std::string(kToken) + R"(", "requestLog": "requests.jsonl", "servers": [
    {"name": "fs", "serve": {"tools": "files", "sandbox": "sandbox"}})";
  for (const char* mode : {"stateful-sse", "stateless-json", "stateless-sse"}) {
    const std::string m = mode;
    config +=
        R"(, {"name": ")" + m + R"(", "serve": {"tools": "static", "session": ")" + m.substr(0, m.find('-')) +
        R"(", "response": ")" + m.substr(m.find('-') + 1) +
        R"(", "definitions": [{"name": "echo", "inputSchema": {"type": "object", "properties": {"word": {"type": "string"}}}}]}})";
  }
  for (int i = 0; i < 40; ++i)
    config += R"(, {"name": "s)" + std::to_string(i) + R"(", "description": ")" +
              std::string(100, static_cast<char>('a' + i % 26)) + R"("})";
  return config + "]}";
}

class Zorv : public GatewaySuite<Zorv> {
 public:
  static std::string Config() { return gatewayConfig(); }

 protected:
  static Environment WithToken() { return Environment{{{"TALU_TOKEN", kToken}}}; }
};

// The file server answers stateful with JSON; the echoing tools cover the other three modes.
TEST_F(Zorv, EveryTransportModeAndAGzippedListing) {
  auto r = Run({}, WithToken());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  s39            " + std::string(100, 'n') + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  stateless-sse  Tools provided by the \"stateless-sse\" MCP server\n"), std::string::npos);
  auto listing = RequestsContaining("ListMCPServers");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_NE(listing[0].find("\"accept-encoding\":\"gzip\""), std::string::npos) << listing[0];

  auto w = Run({"fs", "write", "--path", "notes.txt", "--content", "hello from zorv"}, WithToken());
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out, "wrote 15 bytes to notes.txt\n");
  r = Run({"fs", "read", "--path=notes.txt"}, WithToken());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hello from zorv\n");
  std::ifstream in(gw_->Path("sandbox/notes.txt"));
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "hello from zorv");

  for (const char* mode : {"stateful-sse", "stateless-json", "stateless-sse"}) {
    r = Run({mode, "echo", "--word", "hi"}, WithToken());
    EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
    EXPECT_EQ(r.out, "{\n  \"word\": \"hi\"\n}\n") << mode;
    EXPECT_EQ(r.err, "") << mode;
    // Two sessions, one listing and one calling, each ended (a stateless server refuses the DELETE).
    auto requests = RequestsContaining(std::string("\"path\":\"/mcp/v1/") + mode + "\"");
    ASSERT_EQ(requests.size(), 8u) << mode;
    const std::string deleted = std::string(mode).rfind("stateless", 0) == 0 ? "405" : "200";
    for (size_t i : {3u, 7u}) {
      EXPECT_NE(requests[i].find("\"method\":\"DELETE\""), std::string::npos) << requests[i];
      EXPECT_NE(requests[i].find("\"status\":" + deleted), std::string::npos) << requests[i];
    }
  }
}

TEST_F(Zorv, TokenGoesOnlyToTheControlPlane) {
  auto r = Run({"stateless-json", "echo"}, WithToken());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{}\n");
  auto all = Requests();
  ASSERT_GE(all.size(), 9u);
  for (const auto& l : all) {
    const bool control = l.find("ListMCPServers") != std::string::npos;
    EXPECT_NE(l.find(control ? "\"authorization\":true" : "\"authorization\":false"), std::string::npos) << l;
    EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
  }

  // Without the token the gateway refuses, and the report names the cause; TALU_ENDPOINT is set, so no tip.
  r = Run({"stateless-json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err.rfind("error: could not reach gateway at " + gw_->base_url() + ": listing MCP servers: unauthenticated", 0),
      0u)
      << r.err;
  EXPECT_EQ(r.err.find("tip:"), std::string::npos);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos);

  // An empty TALU_TOKEN is no token: no Authorization header at all, not an empty bearer.
  const size_t before = Requests().size();
  r = Run({"stateless-json"}, Environment{{{"TALU_TOKEN", ""}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("error: could not reach gateway at " + gw_->base_url() + ": listing MCP servers: unauthenticated", 0),
      0u)
      << r.err;
  all = Requests();
  ASSERT_EQ(all.size(), before + 1);
  EXPECT_NE(all.back().find("\"authorization\":false"), std::string::npos) << all.back();
}

}  // namespace
}  // namespace zorv::e2e
