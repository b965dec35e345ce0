// Shell completion as the shells ask for it: the built program run with `__complete` and
// `__completeNoDesc` against the development gateway, its exact answer, and what reached the peers.
#include <gtest/gtest.h>

#include "completion/cases.h"
#include "support/devgateway/gateway_suite.h"
#include "support/fakegateway/fake_gateway.h"

namespace zorv::e2e {
namespace {

// The servers of the in-process completion tests (cases.h), hosted by the development gateway.
class Completion : public GatewaySuite<Completion> {
 public:
  static std::string Config() { return testing::DevGatewayConfig(completion::Servers()); }

 protected:
  static Outcome Zorv(const std::vector<std::string>& args, bool unreachable = false) {
    Environment env;
    if (unreachable) env.changes.emplace("TALU_ENDPOINT", completion::kUnreachable);
    return Run(args, env);
  }
};

TEST_F(Completion, CandidatesAndDirectiveThroughTheProgram) { completion::ExpectCandidates(Zorv, true); }

TEST_F(Completion, StandardErrorAndDescriptionsLeftOut) {
  completion::ExpectCases(completion::kStandardError, Zorv, true);
}

TEST_F(Completion, AsksOnlyTheServerNamedBeforeTheWordBeingCompleted) {
  auto count = [](const std::vector<std::string>& lines, const std::string& needle) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.find(needle) != std::string::npos;
    return n;
  };
  const std::size_t before = Requests().size();
  ASSERT_EQ(Zorv({"__complete", "files"}).out, "files\tFile access tools.\n:4\n");
  ASSERT_EQ(Zorv({"__complete", "help", "k"}).out, "kit\tSchema shapes.\n:4\n");
  std::vector<std::string> lines = Requests();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(count(lines, "ListMCPServers"), 2u);
  EXPECT_EQ(count(lines, "/mcp/"), 0u);

  // A server's completion makes the exchanges of its help page: one listing, one tools/list session.
  ASSERT_EQ(Zorv({"__complete", "files", "read", "--"}).out,
            "--help\thelp for read\n--path\tPath of the file (required)\n:4\n");
  lines = Requests();
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  std::vector<std::string> complete(lines.begin() + 2, lines.end());
  const std::size_t mark = Requests().size();
  ASSERT_EQ(Zorv({"files", "read", "--help"}).status, 0);
  lines = Requests();
  std::vector<std::string> help(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
  ASSERT_EQ(complete.size(), help.size());
  EXPECT_EQ(count(complete, "ListMCPServers"), 1u);
  EXPECT_EQ(count(complete, "tools/list"), 1u);
  EXPECT_EQ(count(complete, "/mcp/v1/files"), count(help, "/mcp/v1/files"));
  EXPECT_EQ(count(complete, "/mcp/v1/github") + count(complete, "/mcp/v1/kit") + count(complete, "tools/call"), 0u);
}

}  // namespace
}  // namespace zorv::e2e
