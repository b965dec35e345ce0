// zorv on a real pseudo-terminal against the development gateway's servers of the stateless
// revision (the MCP SDK 2.x): a tool's questions are asked there and typed answers reach the
// server as given, a web page is never fetched, and a slow tool's progress shows as one status
// line. On pipes none of it is offered.

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "pty_process.h"
#include "support/devgateway/devgateway.h"
#include "support/spawn/subprocess.h"

namespace {

using zorv::testing::PtyProcess;
using zorv::testing::UnservedPort;

class Asking : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto gw = zorv::testing::DevGateway::Start(R"({"requestLog": "requests.jsonl", "servers": [
      {"name": "modern", "serve": {"tools": "rounds", "era": "stateless", "response": "json"}},
      {"name": "asking", "serve": {"tools": "asking", "era": "stateless", "response": "json"}}]})");
    if (gw.ok()) {
      gw_ = std::move(*gw);
    } else {
      error_ = gw.error().text();
    }
  }
  static void TearDownTestSuite() { gw_.reset(); }
  void SetUp() override {
    ASSERT_NE(gw_, nullptr) << error_;
    mark_ = gw_->Lines("requests.jsonl").size();
  }

  // zorv with `args` on a terminal of its own, at the gateway, with no desktop to open pages.
  static std::unique_ptr<PtyProcess> Zorv(std::vector<std::string> args) {
    args.insert(args.begin(), ZORV_BINARY);
    return std::make_unique<PtyProcess>(args, std::map<std::string, std::string>{{"TALU_ENDPOINT", gw_->base_url()},
                                                                                 {"TALU_TOKEN", ""},
                                                                                 {"DISPLAY", ""},
                                                                                 {"WAYLAND_DISPLAY", ""},
                                                                                 {"HTTP_PROXY", ""},
                                                                                 {"http_proxy", ""},
                                                                                 {"ALL_PROXY", ""},
                                                                                 {"all_proxy", ""}});
  }
  // The tools/call requests since the test began, as logged.
  std::vector<std::string> Calls() const {
    auto all = gw_->Lines("requests.jsonl");
    std::vector<std::string> calls;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(mark_); it != all.end(); ++it) {
      if (it->find(R"("mcp-method":"tools/call")") != std::string::npos) calls.push_back(*it);
    }
    return calls;
  }
  static bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

  static inline std::unique_ptr<zorv::testing::DevGateway> gw_;
  static inline std::string error_;
  std::size_t mark_ = 0;
};

// Accepting, declining and cancelling each reach the tool as such; the answer goes back with the
// request state in a second call, and the first declared that a person can answer.
TEST_F(Asking, TypedAnswersReachTheTool) {
  struct Case {
    const char* name;
    std::string keys;  // typed at the question
    bool review;       // the answers are reviewed and sent with "a"
    std::string out;
  };
  const Case cases[] = {
      {"accept", "Ann Lee\r", true, "got {\"action\":\"accept\",\"content\":{\"name\":\"Ann Lee\"}}\n"},
      {"decline", ":decline\r", false, "got {\"action\":\"decline\"}\n"},
      {"cancel", "\x04", false, "got {\"action\":\"cancel\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mark_ = gw_->Lines("requests.jsonl").size();
    auto p = Zorv({"modern", "ask"});
    ASSERT_TRUE(p->waitFor("The MCP server \"modern\" asks for input:\r\n  Your name?\r\n")) << p->screen();
    ASSERT_TRUE(p->waitFor("> ")) << p->screen();
    p->type(c.keys);
    if (c.review) {
      ASSERT_TRUE(p->waitFor("Send them?")) << p->screen();
      p->type("a\r");
    }
    auto [out, status] = p->finish();
    EXPECT_EQ(out, c.out) << p->screen();
    EXPECT_EQ(status, 0) << p->screen();
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(Has(calls[0], R"(clientCapabilities\":{\"elicitation\":{\"form\":{},\"url\":{}},)")) << calls[0];
    EXPECT_TRUE(Has(calls[1], R"(\"inputResponses\":{\"name\":)")) << calls[1];
    EXPECT_TRUE(Has(calls[1], R"(\"requestState\":\"asked\")")) << calls[1];
  }
}

// Answers over several rounds: each round's answer goes back with that round's state.
TEST_F(Asking, EveryRoundIsAsked) {
  auto p = Zorv({"asking", "survey"});
  ASSERT_TRUE(p->waitFor("First number?")) << p->screen();
  ASSERT_TRUE(p->waitFor("> ")) << p->screen();
  p->type("4\r");
  ASSERT_TRUE(p->waitFor("Send them?")) << p->screen();
  p->type("a\r");
  ASSERT_TRUE(p->waitFor("Second number?")) << p->screen();
  ASSERT_TRUE(p->waitFor("> ")) << p->screen();
  p->type("x\r");
  ASSERT_TRUE(p->waitFor("not a whole number")) << p->screen();
  ASSERT_TRUE(p->waitFor("> ")) << p->screen();
  p->type("5\r");
  ASSERT_TRUE(p->waitFor("Send them?")) << p->screen();
  p->type("a\r");
  auto [out, status] = p->finish();
  EXPECT_EQ(out, R"({"action":"accept","content":{"a":4}} then {"action":"accept","content":{"b":5}})"
                 "\n");
  EXPECT_EQ(status, 0) << p->screen();
  EXPECT_EQ(Calls().size(), 3u);
}

// Ctrl-C at a question ends zorv as the signal would, with the terminal as it was.
TEST_F(Asking, CtrlCAtAQuestionEndsTheRun) {
  auto p = Zorv({"modern", "ask"});
  ASSERT_TRUE(p->waitFor("> ")) << p->screen();
  p->type("An");
  ASSERT_TRUE(p->waitFor("An"));
  p->type("\x03");
  auto [out, status] = p->finish();
  EXPECT_EQ(out, "");
  EXPECT_EQ(status, 130) << p->screen();
  EXPECT_EQ(Calls().size(), 1u);  // the answer never went out
}

// A page asked for by URL is shown, and accepted or not, nothing ever connects to it.
TEST_F(Asking, APageIsNeverFetched) {
  const UnservedPort listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/sign-in";
  for (std::string answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    auto p = Zorv({"asking", "visit", "--url", url});
    ASSERT_TRUE(p->waitFor("  URL:  " + url + "\r\n")) << p->screen();
    ASSERT_TRUE(p->waitFor("Open it? ")) << p->screen();
    p->type(answer + "\r");
    if (answer == "y") {
      ASSERT_TRUE(p->waitFor("Press Enter when you are done there")) << p->screen();
      p->type("\r");
    }
    auto [out, status] = p->finish();
    EXPECT_EQ(out, answer == "y" ? "got {\"action\":\"accept\"}\n" : "got {\"action\":\"decline\"}\n") << p->screen();
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(listener.accept(), -1);
  EXPECT_EQ(errno, EAGAIN);
}

// A slow tool's progress is one status line, erased before the result; requests on a terminal
// carry a progress token of their own.
TEST_F(Asking, ProgressShowsOnATerminal) {
  auto p = Zorv({"asking", "slow"});
  auto [out, status] = p->finish();
  EXPECT_EQ(out, "done\n");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(p->screen(), "\r\x1b[Kstep 1: 1 of 5")) << p->screen();
  EXPECT_TRUE(Has(p->screen(), "5 of 5\r\x1b[K")) << p->screen();  // taken back before the end
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Has(calls[0], R"(\"progressToken\":\"p)")) << calls[0];
}

// On pipes: no progress token, no status line, no elicitation declared, and a tool that asks fails
// with the hint to run zorv at a terminal.
TEST_F(Asking, NothingOfItOnPipes) {
  zorv::e2e::Environment env;
  zorv::testsupport::WithoutTokenOrProxies(env.changes);
  env.changes.emplace("TALU_ENDPOINT", gw_->base_url());
  auto slow = zorv::e2e::RunProgramUnderTest(ZORV_BINARY, {"asking", "slow"}, env);
  EXPECT_EQ(slow.status, 0);
  EXPECT_EQ(slow.out, "done\n");
  EXPECT_EQ(slow.err, "");
  auto ask = zorv::e2e::RunProgramUnderTest(ZORV_BINARY, {"modern", "ask"}, env);
  EXPECT_EQ(ask.status, 1);
  EXPECT_TRUE(Has(ask.err, "does not offer: elicitation); run zorv at a terminal to answer it\n")) << ask.err;
  for (const auto& call : Calls()) {
    EXPECT_FALSE(Has(call, "progressToken")) << call;
    // Only the tasks extension, which needs nobody at a terminal.
    EXPECT_TRUE(Has(call, R"(clientCapabilities\":{\"extensions\":{\"io.modelcontextprotocol/tasks\":{}}})")) << call;
  }
}

}  // namespace
