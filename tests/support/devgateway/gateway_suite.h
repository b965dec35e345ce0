// A test suite of the built program against one development gateway, shared by its tests (the
// gateway's start-up is most of a test's time). `Suite::Config()` gives the gateway's
// configuration, which logs its requests to "requests.jsonl"; each test sees the requests made
// since it began. The test target defines ZORV_BINARY, the path of the built program.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/devgateway/devgateway.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {

template <class Suite>
class GatewaySuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto gw = testing::DevGateway::Start(Suite::Config());
    if (gw.ok())
      gw_ = std::move(*gw);
    else
      startError_ = gw.error().text();
  }
  static void TearDownTestSuite() { gw_.reset(); }
  void SetUp() override {
    ASSERT_NE(gw_, nullptr) << startError_;
    mark_ = gw_->Lines("requests.jsonl").size();
  }

  // Runs zorv with TALU_ENDPOINT at the gateway unless `env` says otherwise; no proxy, and no token
  // unless `env` gives one.
  static Outcome Run(const std::vector<std::string>& args, Environment env = {}) {
    testsupport::WithoutTokenOrProxies(env.changes);
    env.changes.emplace("TALU_ENDPOINT", gw_->base_url());
    return e2e::RunProgramUnderTest(ZORV_BINARY, args, env);
  }

  // The request log since the test began: one JSON line per request that reached the gateway.
  std::vector<std::string> Requests() const {
    auto all = gw_->Lines("requests.jsonl");
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end());
  }
  std::vector<std::string> RequestsContaining(const std::string& needle) const {
    std::vector<std::string> out;
    for (auto& l : Requests())
      if (l.find(needle) != std::string::npos) out.push_back(l);
    return out;
  }

  static inline std::unique_ptr<testing::DevGateway> gw_;
  static inline std::string startError_;

 private:
  std::size_t mark_ = 0;
};

}  // namespace zorv::e2e
