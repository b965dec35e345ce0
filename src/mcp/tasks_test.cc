// Calls that the server runs as tasks, in both eras: what is asked for, how the task is followed,
// how its end reads, and Ctrl-C while it runs.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "base/interrupt.h"
#include "json/reader.h"
#include "json/testing/values.h"
#include "json/writer.h"
#include "mcp/client.h"
#include "mcp/param_headers.h"
#include "support/scripted/fake_mcp_server.h"

namespace zorv::mcp {
namespace {

using testing::FakeMcpServer;
using testing::RecordedRequest;
using testing::Reply;
using namespace testing::fake_mcp;  // NOLINT(google-build-using-namespace): the replies' small vocabulary

std::string IdOf(const RecordedRequest& r) {
  auto doc = json::Parse(r.body);
  auto id = doc.ok() ? doc->root().Find("id") : std::nullopt;
  return id ? std::to_string(static_cast<long long>(id->as_number())) : "null";
}

Reply Answer(const RecordedRequest& r, const std::string& result) {
  return Json(R"({"jsonrpc":"2.0","id":)" + IdOf(r) + R"(,"result":)" + result + "}");
}

// A server of the stateless revision alone.
void ModernOnly(FakeMcpServer& server) {
  server.answers["initialize"] = [](auto&) {
    return Json(R"({"jsonrpc":"2.0","error":{"code":-32022,"message":"refused","data":{"supported":["2026-07-28"]}},)"
                R"("id":1})",
                {}, 400, "Bad Request");
  };
}

struct Script {
  const char* name;
  bool stateless;
  bool required;                      // the listing said taskSupport "required"
  std::string created;                // the answer to tools/call
  std::vector<std::string> statuses;  // the answers to tasks/get, the last one repeated
  std::string result = "";            // the answer to tasks/result
};

struct Outcome {
  std::string text;                       // the result's texts, or "error: ..."
  std::vector<std::string> methods = {};  // after the handshake
  std::vector<std::string> shown = {};    // status messages
  std::vector<RecordedRequest> requests = {};
};

Outcome CallAsScripted(const Script& s, bool interrupt_while_polling = false) {
  FakeMcpServer server;
  if (s.stateless) ModernOnly(server);
  std::size_t polls = 0;
  server.answers["tools/call"] = [&](const RecordedRequest& r) { return Answer(r, s.created); };
  server.answers["tasks/get"] = [&](const RecordedRequest& r) {
    if (interrupt_while_polling) base::Interrupt(SIGINT);
    return Answer(r, s.statuses[std::min(polls++, s.statuses.size() - 1)]);
  };
  server.answers["tasks/result"] = [&](const RecordedRequest& r) { return Answer(r, s.result); };
  server.answers["tasks/cancel"] = [&](const RecordedRequest& r) { return Answer(r, "{}"); };
  Outcome out;
  {
    auto session = server.Connect();
    if (!session.ok()) return {"error: " + session.error().text()};
    (*session)->set_task_status_observer([&](std::string_view m) { out.shown.emplace_back(m); });
    ListedTool listed;
    listed.task_required = s.required;
    listed.param_headers.emplace();
    auto r = (*session)->CallTool(
        "t", [](json::Writer& w) { w.BeginObject().EndObject(); }, listed, [](auto&) { return ExtraHeaders(); });
    if (!r.ok()) {
      out.text = "error: " + r.error().text();
    } else {
      for (const auto& item : r->content) out.text += std::string(item.text);
    }
  }
  base::Interrupt(0);
  for (const auto& r : server.requests()) {
    std::string m = RpcMethod(r);
    if (m == "initialize" || m == "notifications/initialized" || m == "server/discover" || m.empty()) continue;
    out.methods.push_back(m);
    out.requests.push_back(r);
  }
  return out;
}

const std::string kDone = R"({"content":[{"type":"text","text":"done"}]})";

TEST(Tasks, FollowedToTheirEnd) {
  using V = std::vector<std::string>;
  const Script scripts[] = {
      {"handshake: a required task, its result from tasks/result",
       false,
       true,
       R"({"task":{"taskId":"t1","status":"working","statusMessage":"queued","pollInterval":1}})",
       {R"({"taskId":"t1","status":"working","statusMessage":"step 1"})",
        R"({"taskId":"t1","status":"working","statusMessage":"step 1"})",
        R"({"taskId":"t1","status":"completed","statusMessage":"step 2"})"},
       kDone},
      {"handshake: input required goes to tasks/result, which brings the questions",
       false,
       true,
       R"({"task":{"taskId":"t1","status":"input_required"}})",
       {},
       kDone},
      {"handshake: a task member of an answer not asked for one is no task",
       false,
       false,
       R"({"task":{"taskId":"t1","status":"working"},"content":[{"type":"text","text":"plain"}]})",
       {},
       ""},
      {"stateless: the last status carries the result",
       true,
       false,
       R"({"resultType":"task","taskId":"t 1","status":"working","pollIntervalMs":1,"content":[]})",
       {R"({"resultType":"complete","taskId":"t 1","status":"working","statusMessage":"half\u001b[2J"})",
        R"({"resultType":"complete","taskId":"t 1","status":"completed","result":)"
        R"({"resultType":"complete","content":[{"type":"text","text":"done"}]}})"},
       ""},
  };
  const std::vector<V> methods = {{"tools/call", "tasks/get", "tasks/get", "tasks/get", "tasks/result"},
                                  {"tools/call", "tasks/result"},
                                  {"tools/call"},
                                  {"tools/call", "tasks/get", "tasks/get"}};
  const V texts = {"done", "done", "plain", "done"};
  const std::vector<V> shown = {{"queued", "step 1", "step 2"}, {}, {}, {"half\x1b[2J"}};
  for (std::size_t i = 0; i < std::size(scripts); ++i) {
    const Script& s = scripts[i];
    Outcome got = CallAsScripted(s);
    EXPECT_EQ(got.text, texts[i]) << s.name;
    EXPECT_EQ(got.methods, methods[i]) << s.name;
    EXPECT_EQ(got.shown, shown[i]) << s.name;
    if (got.requests.empty()) continue;
    // Only the handshake era asks for a task, and only for a tool that requires one.
    auto call = json::Parse(got.requests[0].body);
    auto task = call->root().Find("params")->Find("task");
    EXPECT_EQ(task ? json::testing::Write(*task).value() : "-", s.required && !s.stateless ? "{}" : "-") << s.name;
    for (std::size_t j = 1; j < got.requests.size(); ++j) {
      const RecordedRequest& r = got.requests[j];
      auto doc = json::Parse(r.body);
      auto params = doc->root().Find("params");
      std::string id = s.stateless ? "t 1" : "t1";
      EXPECT_EQ(params->Find("taskId")->as_string(), id) << s.name;
      // The stateless revision names the task in a header too, and every request declares tasks.
      EXPECT_EQ(r.Header("Mcp-Name"), s.stateless ? HeaderValue(id) : "") << s.name;
      EXPECT_EQ(params->Find("_meta").has_value(), s.stateless) << s.name;
    }
  }
}

TEST(Tasks, EndsThatFailTheCall) {
  struct Case {
    Script script;
    std::string error;
  };
  const Case cases[] = {
      {{"stateless: failed, with the error",
        true,
        false,
        R"({"resultType":"task","taskId":"t1","status":"working","pollIntervalMs":1})",
        {R"({"taskId":"t1","status":"failed","statusMessage":"x","error":{"code":-32603,"message":"boom"}})"}},
       "task t1 failed: boom"},
      {{"handshake: failed, with a status message",
        false,
        true,
        R"({"task":{"taskId":"t1","status":"working","pollInterval":1}})",
        {R"({"taskId":"t1","status":"failed","statusMessage":"out of disk"})"}},
       "task t1 failed: out of disk"},
      {{"handshake: failed without a word", false, true, R"({"task":{"taskId":"t1","status":"failed"}})", {}},
       "task t1 failed: no reason given"},
      {{"cancelled elsewhere",
        true,
        false,
        R"({"resultType":"task","taskId":"t\n1","status":"cancelled","statusMessage":"by admin"})",
        {}},
       R"(task "t\n1" was cancelled: by admin)"},
      {{"stateless: input the client cannot give",
        true,
        false,
        R"({"resultType":"task","taskId":"t1","status":"input_required"})",
        {}},
       "task t1 asks for input that this client cannot give"},
      {{"a task without an id", true, false, R"({"resultType":"task","status":"working"})", {}},
       R"(calling "tools/call": task without an id)"},
      {{"an unknown status", true, false, R"({"resultType":"task","taskId":"t1","status":"paused"})", {}},
       R"(calling "tools/call": unknown task status "paused")"},
      {{"the status of another task",
        true,
        false,
        R"({"resultType":"task","taskId":"t1","status":"working","pollIntervalMs":1})",
        {R"({"taskId":"t2","status":"working"})"}},
       R"(calling "tasks/get": answered for task t2)"},
      {{"stateless: completed without a result",
        true,
        false,
        R"({"resultType":"task","taskId":"t1","status":"working","pollIntervalMs":1})",
        {R"({"resultType":"complete","taskId":"t1","status":"completed","result":7})"}},
       R"(calling "tools/call": json: cannot unmarshal number into value of type CallToolResult)"},
  };
  for (const auto& c : cases) {
    Outcome got = CallAsScripted(c.script);
    EXPECT_EQ(got.text, "error: " + c.error) << c.script.name;
  }
}

TEST(Tasks, InterruptedWhilePollingCancelsTheTask) {
  for (bool stateless : {false, true}) {
    Script s{"",
             stateless,
             true,
             stateless ? R"({"resultType":"task","taskId":"t1","status":"working","pollIntervalMs":1})"
                       : R"({"task":{"taskId":"t1","status":"working","pollInterval":1}})",
             {R"({"resultType":"complete","taskId":"t1","status":"working"})"}};
    Outcome got = CallAsScripted(s, /*interrupt_while_polling=*/true);
    EXPECT_EQ(got.methods, (std::vector<std::string>{"tools/call", "tasks/get", "tasks/cancel"})) << stateless;
    ASSERT_EQ(got.requests.size(), 3u);
    auto cancel = json::Parse(got.requests[2].body);
    EXPECT_EQ(cancel->root().Find("params")->Find("taskId")->as_string(), "t1");
    EXPECT_EQ(got.requests[2].Header("Mcp-Name"), stateless ? "t1" : "") << stateless;
  }
}

}  // namespace
}  // namespace zorv::mcp
