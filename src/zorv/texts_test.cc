// zorv's fixed texts as the user meets them. The root help, as `zorv --help` prints it for a
// gateway with the two servers of the documented examples (tests/e2e/run_test.cc runs the program
// against such a gateway and expects the same text), is compared with the checked-in golden text;
// after an intended change of a text in texts.h, regenerate it with
//   ZORV_UPDATE_GOLDEN=1 build/src/zorv/zorv_app_test --gtest_filter='Texts.*'
// and review the difference. The manual page and the README describe the settings in prose of
// their own; they are checked to name every variable the help names, and the default gateway.
#include "zorv/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "http/http.h"
#include "support/fakegateway/fake_gateway.h"
#include "support/fakegateway/run_in_process.h"

namespace zorv::app {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The variables the root help lists under "Environment variables:", by name.
std::vector<std::string> HelpVariables() {
  std::vector<std::string> names;
  std::istringstream lines{std::string(texts::kRootLong.substr(texts::kRootLong.find("Environment variables:\n")))};
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    std::istringstream words(line);
    names.emplace_back();
    words >> names.back();
  }
  return names;
}

TEST(Texts, RootHelpMatchesGolden) {
  testing::FakeGateway gw({{.name = "files", .description = "File access tools."}, {.name = "github"}});
  http::Client client{http::StandardTransport()};
  std::string actual;
  for (const char* asked : {"--help", "-h", "help"}) {
    auto r = testing::RunInProcess(client, gw.base_url(), {asked});
    EXPECT_EQ(r.status, 0) << asked;
    EXPECT_EQ(r.err, "") << asked;
    if (actual.empty()) actual = r.out;
    EXPECT_EQ(r.out, actual) << asked;
  }
  const std::string golden_path = std::string(ZORV_SOURCE_DIR) + "/src/zorv/testdata/root_help.golden";
  if (std::getenv("ZORV_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden_path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << golden_path;
  }
  EXPECT_EQ(actual, ReadFile(golden_path)) << "regenerate with ZORV_UPDATE_GOLDEN=1 and review the difference";
}

TEST(Texts, ManualAndReadmeNameTheHelpsSettings) {
  const std::vector<std::string> variables = HelpVariables();
  ASSERT_EQ(variables, (std::vector<std::string>{"TALU_ENDPOINT", "TALU_TOKEN"}));
  const std::string man = ReadFile(std::string(ZORV_SOURCE_DIR) + "/man/zorv.1");
  const std::string readme = ReadFile(std::string(ZORV_SOURCE_DIR) + "/README.md");
  const std::size_t environment = man.find("\n.SH ENVIRONMENT\n");
  ASSERT_NE(environment, std::string::npos);
  const std::string manEnvironment = man.substr(environment, man.find("\n.SH ", environment + 1) - environment);
  for (const auto& name : variables) {
    EXPECT_NE(manEnvironment.find("\n.B " + name + "\n"), std::string::npos) << name << " in man/zorv.1";
    EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos) << name << " in README.md";
  }
  EXPECT_NE(manEnvironment.find(texts::kDefaultEndpoint), std::string::npos) << "man/zorv.1";
  EXPECT_NE(readme.find("default `" + std::string(texts::kDefaultEndpoint) + "`"), std::string::npos) << "README.md";
}

}  // namespace
}  // namespace zorv::app
