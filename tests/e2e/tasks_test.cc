// zorv against tools that run as tasks, on real servers: the MCP Everything server (the handshake's
// revisions; its simulate-research-query runs only as a task) and a server of the stateless revision
// built with the TypeScript SDK 2.x's tasks extension. The gateway's request log shows the exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/devgateway/gateway_suite.h"

namespace zorv::e2e {
namespace {

class Tasks : public GatewaySuite<Tasks> {
 public:
  static std::string Config() {
    return R"({"requestLog": "requests.jsonl", "servers": [
      {"name": "everything", "serve": {"tools": "everything"}},
      {"name": "tasks", "serve": {"tools": "tasks", "era": "stateless", "response": "sse"}}]})";
  }

 protected:
  // The JSON-RPC methods sent to one server since the test began, in order.
  std::vector<std::string> MethodsTo(const std::string& server) const {
    std::vector<std::string> out;
    for (const auto& line : RequestsContaining("\"path\":\"/mcp/v1/" + server + "\"")) {
      auto at = line.find("\\\"method\\\":\\\"");
      if (at == std::string::npos) continue;
      at += 13;
      out.push_back(line.substr(at, line.find('\\', at) - at));
    }
    return out;
  }
};

TEST_F(Tasks, TheEverythingServersResearchCompletes) {
  auto r = Run({"everything", "simulate-research-query", "--topic", "tide pools"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("# Research Report: tide pools\n", 0), 0u) << r.out;
  // On a pipe the task's progress is not shown.
  EXPECT_EQ(r.err, "");
  const auto methods = MethodsTo("everything");
  ASSERT_GE(methods.size(), 4u);
  const auto call = RequestsContaining("\\\"method\\\":\\\"tools/call\\\"");
  ASSERT_EQ(call.size(), 1u);
  EXPECT_NE(call[0].find(R"(\"task\":{})"), std::string::npos) << call[0];
  EXPECT_EQ(methods[methods.size() - 2], "tasks/get");
  EXPECT_EQ(methods.back(), "tasks/result");
}

TEST_F(Tasks, AStatelessTaskCompletesOrFails) {
  auto done = Run({"tasks", "research", "--topic", "dogs"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "researched dogs\n");
  EXPECT_EQ(done.err, "");
  // After the call, only the task's status is asked for: its last one carries the result.
  const auto methods = MethodsTo("tasks");
  auto call = std::find(methods.begin(), methods.end(), "tools/call");
  ASSERT_NE(call, methods.end());
  EXPECT_GE(methods.end() - call, 2);
  EXPECT_TRUE(std::all_of(call + 1, methods.end(), [](const std::string& m) { return m == "tasks/get"; }));
  for (const auto& get : RequestsContaining("\"mcp-method\":\"tasks/get\"")) {
    EXPECT_NE(get.find("\"mcp-name\":\""), std::string::npos) << get;
  }

  auto failed = Run({"tasks", "research", "--topic", "dogs", "--fail"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.rfind("Error: calling tool: task ", 0), 0u) << failed.err;
  EXPECT_TRUE(failed.err.ends_with(" failed: no sources on dogs\n")) << failed.err;
}

}  // namespace
}  // namespace zorv::e2e
