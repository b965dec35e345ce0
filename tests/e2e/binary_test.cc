// The built program as a process: what only Main does (the environment, the standard streams,
// SIGPIPE), against an in-process gateway or none at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fakegateway/fake_gateway.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {
namespace {

using testing::FakeGateway;

// The environment of a run: no proxy, no token, the endpoint as given (std::nullopt: unset).
Environment cleanEnvironment(std::optional<std::string> endpoint) {
  Environment env;
  testsupport::WithoutTokenOrProxies(env.changes);
  env.changes["TALU_ENDPOINT"] = std::move(endpoint);
  return env;
}

// A failure to write the result is ignored: a full disk or a reader that has gone away neither
// fails the run nor kills it.
TEST(Binary, OutputThatCannotBeWrittenIsIgnored) {
  FakeGateway gw({{.name = "kit", .tools = {{.name = "echo", .inputSchema = R"({"type": "object", "properties": {
        "force": {"type": "boolean"}, "name": {"type": "string"}}, "required": ["force", "name"]})"}}}});
  Environment env = cleanEnvironment(gw.base_url());
  env.changes["ZORV"] = ProgramUnderTestCommand(ZORV_BINARY);
  auto r = e2e::Run("/bin/bash",
                    {"-c", R"($ZORV kit echo --force --name=x >/dev/full; echo "full $?"; )"
                           R"($ZORV kit echo --force --name=x | true; echo "pipe ${PIPESTATUS[0]}")"},
                    env);
  EXPECT_EQ(r.out, "full 0\npipe 0\n") << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(gw.CallBodies().size(), 2u);
}

TEST(Binary, GatewayDownWithAndWithoutTheTip) {
  // A port that was just free; nothing listens there.
  const std::string down = "http://127.0.0.1:" + std::to_string(testing::ClosedPort());

  auto r = e2e::RunProgramUnderTest(ZORV_BINARY, {"--help"}, cleanEnvironment(down));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at " + down + ": listing MCP servers: unavailable: ", 0), 0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

  // Unset and empty both mean http://localhost:8090; only unset earns the tip. Point the default
  // somewhere dead by checking nothing answers there first.
  auto probe = e2e::RunProgramUnderTest(ZORV_BINARY, {}, cleanEnvironment(std::nullopt));
  if (probe.err.find("listing MCP servers: unavailable") == std::string::npos)
    GTEST_SKIP() << "something answers at localhost:8090";
  EXPECT_EQ(probe.status, 1);
  const std::string line =
      "error: could not reach gateway at http://localhost:8090: listing MCP servers: unavailable: ";
  EXPECT_EQ(probe.err.rfind(line, 0), 0u) << probe.err;
  const std::string tip = "tip: set TALU_ENDPOINT to point to your Taluga\n";
  ASSERT_GE(probe.err.size(), tip.size());
  EXPECT_EQ(probe.err.substr(probe.err.size() - tip.size()), tip);
  EXPECT_EQ(std::count(probe.err.begin(), probe.err.end(), '\n'), 2);

  r = e2e::RunProgramUnderTest(ZORV_BINARY, {}, cleanEnvironment(""));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("tip:"), std::string::npos);
}

}  // namespace
}  // namespace zorv::e2e
