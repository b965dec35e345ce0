// The MCP client against scripted servers: the exchange on the wire byte for byte, and every
// fault a real server can be made to show only with difficulty.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/testing/values.h"
#include "mcp/client.h"
#include "support/scripted/fake_mcp_server.h"
#include "support/scripted/scripted_server.h"

namespace zorv::mcp {
namespace {

using testing::FakeMcpServer;
using testing::RecordedRequest;
using testing::Reply;
using testing::ScriptedServer;
using namespace testing::fake_mcp;  // NOLINT(google-build-using-namespace): the replies' small vocabulary

using FakeServer = FakeMcpServer;

// One whole session from handshake to close, compared body by body, so a change in member order or
// spacing fails here.
TEST(Session, ExchangeOnTheWire) {
  // A token meant for the control plane must not leak into MCP traffic.
  setenv("TALU_TOKEN", "secret-token", 1);
  FakeServer server;
  {
    // The inner scope ends the session before the log is read; without that the DELETE would not
    // be in it yet.
    auto s = server.Connect();
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ((*s)->protocol_version(), "2025-06-18");
    EXPECT_EQ((*s)->session_id(), "s1");
    auto tools = (*s)->ListTools();
    ASSERT_TRUE(tools.ok()) << tools.error().text();
    ASSERT_EQ(tools->tools.size(), 2u);  // the null entry names no tool
    EXPECT_EQ(tools->tools[0].name, "a");
    EXPECT_EQ(tools->tools[0].description, "A tool");
    ASSERT_TRUE(tools->tools[0].input_schema.has_value());
    EXPECT_TRUE(tools->tools[0].input_schema->is_object());
    EXPECT_EQ(tools->tools[1].name, "b");
    EXPECT_FALSE(tools->tools[1].input_schema.has_value());
    EXPECT_EQ(tools->next_cursor, "next");
  }
  unsetenv("TALU_TOKEN");

  auto reqs = server.requests();
  // An ASSERT, because the checks below index the four requests by position.
  ASSERT_EQ(server.Exchanges(), (std::vector<std::string>{"POST initialize", "POST notifications/initialized",
                                                          "POST tools/list", "DELETE"}));
  EXPECT_EQ(reqs[0].body, kInitBody);
  EXPECT_EQ(reqs[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})");
  // Initialize took id 1 and the notification has none, so the first call after the handshake gets
  // id 2. The scripted answers to tools/list and tools/call in this file write "id":2 for that
  // reason.
  EXPECT_EQ(reqs[2].body, R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})");
  EXPECT_EQ(reqs[3].body, "");
  for (std::size_t i = 0; i < reqs.size(); ++i) {
    const auto& r = reqs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.target, "/mcp");
    EXPECT_FALSE(r.HasHeader("Authorization"));
    if (r.method == "POST") {
      EXPECT_EQ(r.Header("Content-Type"), "application/json");
      EXPECT_EQ(r.Header("Accept"), "application/json, text/event-stream");
    }
    // Nothing of the session is known before the server answers the handshake.
    EXPECT_EQ(r.HasHeader("Mcp-Protocol-Version"), i > 0);
    EXPECT_EQ(r.HasHeader("Mcp-Session-Id"), i > 0);
    if (i > 0) {
      EXPECT_EQ(r.Header("Mcp-Protocol-Version"), "2025-06-18");
      EXPECT_EQ(r.Header("Mcp-Session-Id"), "s1");
    }
  }
}

// The initialize answer here has no Mcp-Session-Id header. The client must neither refuse it nor
// make up an id: the session works, and it closes with a DELETE that names no session.
TEST(Session, WithoutSessionIdTheDeleteIsStillSent) {
  FakeServer server;
  server.answers["initialize"] = [](const RecordedRequest&) { return Json(InitResult()); };
  // The fake's ListTools runs a complete session, so the DELETE is already in the log when it
  // returns.
  ASSERT_TRUE(server.ListTools().ok());
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[3].method, "DELETE");
  for (const auto& r : reqs) EXPECT_FALSE(r.HasHeader("Mcp-Session-Id"));
}

// The client takes whichever of its accepted versions the server answers with, and from then on
// sends that one, not the one it offered.
TEST(Session, ProtocolVersions) {
  for (std::string v : {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}) {
    FakeServer server;
    server.answers["initialize"] = [v](const RecordedRequest&) { return Json(InitResult(v), {"Mcp-Session-Id: s1"}); };
    ASSERT_TRUE(server.ListTools().ok()) << v;
    for (const auto& r : server.requests()) {
      // Initialize is left out because it goes out before a version is agreed and so carries no
      // version header.
      if (RpcMethod(r) != "initialize") {
        EXPECT_EQ(r.Header("Mcp-Protocol-Version"), v);
      }
    }
  }
  // A date before the accepted ones, a date after them and an empty version are refused alike; a
  // newer version is not taken on trust.
  for (std::string v : {"2024-10-07", "2099-01-01", ""}) {
    FakeServer server;
    server.answers["initialize"] = [v](const RecordedRequest&) { return Json(InitResult(v), {"Mcp-Session-Id: s1"}); };
    auto s = server.Connect();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "unsupported protocol version: \"" + v + "\"");
    // Neither the initialized notification nor the closing DELETE follows.
    EXPECT_EQ(server.Exchanges(), std::vector<std::string>{"POST initialize"}) << v;
  }
}

// One row of the fault tables in HandshakeFaults and RequestFaults. The fake server answers
// `method` with `answer` and keeps its usual replies for the rest. The error text is compared
// whole, so its wording and its chain of prefixes are part of what the tests fix.
struct Fault {
  const char* name;
  std::string method;  // the request whose answer is replaced
  std::function<Reply(const RecordedRequest&)> answer;
  // In HandshakeFaults a "*" stands for the server's URL and is replaced before the comparison.
  std::string error;
  bool deleted;  // whether the closing DELETE is sent
};

// The handshake's faults reach the caller as the Connect error.
TEST(Session, HandshakeFaults) {
  // The rows fix which faults still lead to a DELETE. After a 404 the server no longer knows the
  // session, so there is nothing to close; after other refused statuses, a JSON-RPC error or a
  // result of the wrong shape the DELETE is sent. The error names the status by its standard text,
  // not by the server's words: 503 with "Busy" reads "Service Unavailable". 429 and 503 also read
  // "rejected by transport", which 401 does not.
  const Fault faults[] = {
      {"404", "initialize", [](auto&) { return Status(404, "Not Found"); },
       R"(calling "initialize": sending "initialize": failed to connect (session ID: ): session not found)", false},
      {"401", "initialize", [](auto&) { return Status(401, "Unauthorized"); },
       R"(calling "initialize": sending "initialize": Unauthorized)", true},
      {"503", "initialize", [](auto&) { return Status(503, "Busy"); },
       R"(calling "initialize": rejected by transport: sending "initialize": Service Unavailable)", true},
      {"429", "initialize", [](auto&) { return Status(429, "Slow down"); },
       R"(calling "initialize": rejected by transport: sending "initialize": Too Many Requests)", true},
      {"JSON-RPC error", "initialize",
       [](auto&) { return Json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"go away"}})"); },
       R"(calling "initialize": go away)", true},
      {"result of the wrong shape", "initialize",
       [](auto&) { return Json(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":7}})"); },
       R"(calling "initialize": json: cannot unmarshal number into field InitializeResult.protocolVersion of type string)",
       true},
      {"initialized refused", "notifications/initialized", [](auto&) { return Status(400, "Bad Request"); },
       R"(sending "notifications/initialized": Bad Request)", true},
      {"initialized of a forgotten session", "notifications/initialized", [](auto&) { return Status(404, "x"); },
       R"(sending "notifications/initialized": failed to connect (session ID: s1): session not found)", false},
      {"initialized with another session id", "notifications/initialized",
       [](auto&) { return Reply::Http(202, "Accepted", {"Mcp-Session-Id: s2"}, ""); },
       R"(mismatching session IDs "s1" and "s2")", true},
      // Echoing it would let the server write header lines of its choosing into later requests.
      {"session id with a bare CR", "initialize", [](auto&) { return Json(InitResult(), {"Mcp-Session-Id: s\r1"}); },
       R"(sending "notifications/initialized": rejected by transport: Post "*": net/http: invalid header field )"
       R"(value for "Mcp-Session-Id")",
       false},
  };
  for (const auto& f : faults) {
    FakeServer server;
    server.answers[f.method] = f.answer;
    // A failed Connect closes the session itself: the DELETE, where one is due, is in the log as
    // soon as it returns.
    auto s = server.Connect();
    ASSERT_FALSE(s.ok()) << f.name;
    std::string want = f.error;
    // The server's address is not known when the table is built, so it is put in here; rows
    // without a "*" stay as they are.
    if (size_t star = want.find('*'); star != std::string::npos) want.replace(star, 1, server.Url());
    EXPECT_EQ(s.error().text(), want) << f.name;
    auto ex = server.Exchanges();
    // The empty check comes first because back() on an empty vector is undefined.
    EXPECT_EQ(!ex.empty() && ex.back() == "DELETE", f.deleted) << f.name;
    // A session id that cannot be sent back ends the exchange at the answer that carried it.
    if (std::string_view(f.name) == "session id with a bare CR") {
      EXPECT_EQ(ex.size(), 1u);
    }
  }
}

// Answers that carry nothing for the client (to the initialized notification, to the client's own
// answers, to the DELETE) are not read: a body, even a stream the server never ends, is not
// waited for.
TEST(Session, AnswerBodiesThatAreNotRead) {
  // A well-formed message that answers nothing, as it has no id; the client must take no notice of
  // it.
  const Reply json = Json(R"({"jsonrpc":"2.0","result":{}})");
  // The one chunk holds 8 bytes: ": open" and two line feeds. The final chunk of length 0 never
  // comes, so a client that read this body to its end would hang.
  const Reply open_stream = Reply::Raw(
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
      "8\r\n: open\n\n\r\n");
  const std::string ping = R"(data: {"jsonrpc":"2.0","id":9,"method":"ping"})";
  // The keys name what gets the odd reply: the initialized notification, then under "" the
  // client's own answers, which have no method, then the DELETE.
  for (const char* method : {"notifications/initialized", "", "DELETE"}) {
    for (const Reply& reply : {json, open_stream}) {
      FakeServer server;
      server.answers[method] = [reply](auto&) { return reply; };
      // The ping ahead of the result makes the client send an answer of its own; without it the ""
      // entry would never be used.
      server.answers["tools/list"] = [&](auto&) { return Events(ping + "\n\ndata: " + kToolsResult + "\n\n"); };
      auto tools = server.ListTools();
      EXPECT_TRUE(tools.ok()) << method << ": " << tools.error().text();
      auto ex = server.Exchanges();
      // Matches the bare "POST" exactly. Requests with a method are logged as "POST tools/list"
      // and the like, so they do not count.
      EXPECT_EQ(std::count(ex.begin(), ex.end(), "POST"), 1) << method;  // the answer to the ping
      EXPECT_EQ(ex.back(), "DELETE") << method;
    }
  }
}

TEST(Session, UnreachableServer) {
  std::string url;
  {
    // The server lives only inside these braces. Its address is real, but nothing listens there
    // once it is gone, so the connection is refused.
    ScriptedServer gone([](const RecordedRequest&) { return Status(200, "OK"); });
    url = gone.Url("/mcp");
  }
  TransportOptions t;
  t.endpoint = url;
  auto s = Session::Connect({"zorv", "0.1.0"}, t);
  ASSERT_FALSE(s.ok());
  // Only the start of the text is fixed. What follows the URL comes from the layers below, so the
  // refusal is searched for rather than compared in full.
  std::string prefix = R"(calling "initialize": sending "initialize": rejected by transport: Post ")" + url + R"(": )";
  EXPECT_EQ(s.error().text().substr(0, prefix.size()), prefix);
  EXPECT_NE(s.error().text().find(zorv::testing::RefusedText()), std::string::npos) << s.error().text();
}

// The handshake succeeds in each row, so the session "s1" exists when tools/list fails. Unlike in
// HandshakeFaults, the 404 text therefore names the id, and that row alone ends without a DELETE.
TEST(Session, RequestFaults) {
  // Some texts are less obvious than their causes. The content type is quoted without its
  // parameters, so "text/html; charset=utf-8" reads "text/html", and an absent one reads "". A
  // response without a result reads as "unexpected end of JSON input". A valid message that is not
  // the response, in a JSON body or in a stream, gives "request terminated without response".
  const Fault faults[] = {
      {"404", "tools/list", [](auto&) { return Status(404, "Not Found"); },
       R"(calling "tools/list": sending "tools/list": failed to connect (session ID: s1): session not found)", false},
      {"502", "tools/list", [](auto&) { return Status(502, "Bad Gateway"); },
       R"(calling "tools/list": rejected by transport: sending "tools/list": Bad Gateway)", true},
      {"403", "tools/list", [](auto&) { return Status(403, "No"); },
       R"(calling "tools/list": sending "tools/list": Forbidden)", true},
      {"JSON-RPC error", "tools/list",
       [](auto&) { return Json(R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"); },
       R"(calling "tools/list": Method not found)", true},
      {"content type", "tools/list",
       [](auto&) { return Reply::Http(200, "OK", {"Content-Type: text/html; charset=utf-8"}, "<html>"); },
       R"(calling "tools/list": sending "tools/list": unsupported content type "text/html")", true},
      {"no content type", "tools/list", [](auto&) { return Reply::Http(200, "OK", {}, "{}"); },
       R"(calling "tools/list": sending "tools/list": unsupported content type "")", true},
      {"body that is not JSON", "tools/list", [](auto&) { return Json("{oops"); },
       R"(calling "tools/list": sending "tools/list": failed to decode response: unmarshaling jsonrpc message: )"
       R"(invalid character 'o' looking for beginning of object key string)",
       true},
      {"JSON answer that is not the response", "tools/list",
       [](auto&) { return Json(R"({"jsonrpc":"2.0","method":"notifications/message","params":{}})"); },
       R"(calling "tools/list": request terminated without response)", true},
      {"tools of the wrong shape", "tools/list",
       [](auto&) { return Json(R"({"jsonrpc":"2.0","id":2,"result":{"tools":{"a":1}}})"); },
       R"(calling "tools/list": json: cannot unmarshal object into field ListToolsResult.tools of type []Tool)", true},
      {"response without result", "tools/list", [](auto&) { return Json(R"({"jsonrpc":"2.0","id":2})"); },
       R"(calling "tools/list": unexpected end of JSON input)", true},
      {"another session id", "tools/list", [](auto&) { return Json(kToolsResult, {"Mcp-Session-Id: s2"}); },
       R"(calling "tools/list": mismatching session IDs "s1" and "s2")", true},
      {"stream ends without response and ids", "tools/list",
       [](auto&) {
         // The event has no id, so there is nothing to resume after and the end of the stream ends
         // the request. With an id the client would reconnect, as
         // BrokenStreamIsResumedAfterTheLastEventId shows.
         return Events("event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n");
       },
       R"(calling "tools/list": request terminated without response)", true},
      {"malformed stream", "tools/list",
       [](auto&) { return Events("data: {\"jsonrpc\":\"2.0\",\"method\":\"x\"}\n\nthis is no field\n\n"); },
       R"(calling "tools/list": sending "tools/list": malformed line in SSE stream: "this is no field")", true},
      {"event that is not JSON-RPC", "tools/list", [](auto&) { return Events("data: [1]\n\n"); },
       R"(calling "tools/list": sending "tools/list": failed to decode event: unmarshaling jsonrpc message: )"
       R"(json: cannot unmarshal array into value of type wireCombined)",
       true},
  };
  for (const auto& f : faults) {
    FakeServer server;
    server.answers[f.method] = f.answer;
    auto tools = server.ListTools();
    ASSERT_FALSE(tools.ok()) << f.name;
    EXPECT_EQ(tools.error().text(), f.error) << f.name;
    auto ex = server.Exchanges();
    // The handshake has already put entries in the log, so back() has something to read.
    EXPECT_EQ(ex.back() == "DELETE", f.deleted) << f.name;
  }
}

// One stream mixes the awaited response with events the client must skip and requests it must
// answer, all before it returns the tools.
TEST(Session, EventStreamAnswer) {
  FakeServer server;
  server.answers["tools/list"] = [](auto&) {
    // The event of type "other" carries the awaited id 2 but must be skipped, as its type is
    // neither absent nor "message"; the response with id 99 fits no call. The real answer has CRLF
    // line ends and its JSON split over two data lines, which are joined with a line feed before
    // parsing. The last event repeats id 2 and comes too late, so the tool is "right" and not
    // "late".
    return Events(
        ": keep-alive\n\n"
        "id: p0\ndata:\n\n"
        "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\",\"params\":{}}\n\n"
        "event: other\ndata: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[{\"name\":\"wrong\"}]}}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{}}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":\"ping-1\",\"method\":\"ping\"}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"roots/list\",\"params\":{}}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"sampling/createMessage\",\"params\":{}}\n\n"
        "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\"id\":2,\r\ndata: "
        "\"result\":{\"tools\":[{\"name\":\"right\"}]}}\r\n\r\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[{\"name\":\"late\"}]}}\n\n");
  };
  server.answers["ping"] = [](auto&) { return Status(202, "Accepted"); };
  auto tools = server.ListTools();
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  ASSERT_EQ(tools->tools.size(), 1u);
  EXPECT_EQ(tools->tools[0].name, "right");

  // The server's requests were answered, each on a POST of its own carrying the session headers.
  std::map<std::string, std::string> answers;
  for (const auto& r : server.requests()) {
    // A POST without a method is one of the client's answers to the server's requests.
    if (r.method == "POST" && RpcMethod(r).empty()) {
      EXPECT_EQ(r.Header("Mcp-Session-Id"), "s1");
      EXPECT_EQ(r.Header("Mcp-Protocol-Version"), "2025-06-18");
      auto doc = json::Parse(r.body);
      ASSERT_TRUE(doc.ok());
      // Keyed by the JSON text of the id, so the string "ping-1" keeps its quotes and the order in
      // which the answers arrive does not matter.
      answers[std::string(json::testing::Write(*doc->root().Find("id")).value())] = r.body;
    }
  }
  EXPECT_EQ(answers["\"ping-1\""], R"({"jsonrpc":"2.0","id":"ping-1","result":{}})");
  EXPECT_EQ(answers["7"], R"({"jsonrpc":"2.0","id":7,"result":{"roots":[]}})");
  // A request the client does not support is answered with an error rather than dropped, so the
  // server is not left waiting.
  EXPECT_EQ(answers["8"], R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"JSON RPC method not found"}})");
}

// The media type is the part before ";", trimmed as Unicode text is, and compared exactly.
TEST(Session, MediaTypes) {
  // An empty error means the type is accepted. The bytes C2 A0 are a no-break space in UTF-8,
  // which trimming must remove like a plain blank. Case is not folded, so "Application/JSON" is
  // refused, and a longer type that merely starts with a known one is refused too.
  const std::pair<std::string, std::string> cases[] = {
      {"application/json; charset=utf-8", ""},
      {" text/event-stream ", ""},
      {"application/json\xC2\xA0", ""},
      {"Application/JSON",
       R"(calling "tools/list": sending "tools/list": unsupported content type "Application/JSON")"},
      {"text/event-stream+x",
       R"(calling "tools/list": sending "tools/list": unsupported content type "text/event-stream+x")"},
  };
  for (const auto& [type, error] : cases) {
    FakeServer server;
    server.answers["tools/list"] = [type = type](auto&) {
      std::string body = kToolsResult;
      // The body has to match the type: an event stream with a bare JSON body would fail for a
      // reason this test is not about.
      if (type.find("event-stream") != std::string::npos) body = "data: " + body + "\n\n";
      return Reply::Http(200, "OK", {"Content-Type: " + type}, body);
    };
    auto tools = server.ListTools();
    EXPECT_EQ(tools.ok() ? "" : tools.error().text(), error) << type;
  }
}

// A server that keeps asking while it streams must not make the client hold a thread (and a
// connection) for every request it has answered.
TEST(Session, AFloodOfServerRequestsKeepsFewAnswersInFlight) {
  // in_flight counts the answers being handled now, most keeps the highest such count, and
  // answered is the total. They are atomic because handlers overlap, and declared before the
  // server so that they outlive it.
  std::atomic<int> in_flight{0}, most{0}, answered{0};
  FakeServer server;
  std::string stream;
  // The ids run from 100 to 163, clear of the client's own id 2.
  for (int i = 0; i < 64; ++i) {
    stream += "data: {\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(100 + i) + ",\"method\":\"ping\"}\n\n";
  }
  stream += "data: " + std::string(kToolsResult) + "\n\n";
  server.answers["tools/list"] = [stream](auto&) { return Events(stream); };
  server.answers[""] = [&](auto&) {  // the client's answers carry no method
    int now = ++in_flight;
    // Raises most to now unless it is already as high. A failed exchange reloads seen: with now at
    // 3, if another handler has just stored 5, seen becomes 5 and the loop ends without lowering
    // the peak.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Holds each answer open for a while, so that a client sending them without a limit would pile
    // them up and show it in most.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --in_flight;
    ++answered;
    return Status(202, "Accepted");
  };
  auto tools = server.ListTools();
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  // The limit must not cost any answers: all 64 have been handled by the time the session has
  // ended.
  EXPECT_EQ(answered.load(), 64);
  EXPECT_LE(most.load(), 8);
}

// Answers that break off end the request with an error, never a wait.
TEST(Session, AnswersCutShort) {
  // In the JSON rows 500 bytes are announced and only the first few arrive. In the stream row the
  // chunk size 10 is hexadecimal for the 16 bytes of the half-written data line: the chunk is
  // whole, but the event is not, and no final chunk follows.
  const std::pair<const char*, Reply> cases[] = {
      {"JSON body shorter than announced",
       Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{\"jsonrpc\":",
                  Reply::End::kClose)},
      {"JSON body cut by a reset",
       Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{\"jsonrpc\":",
                  Reply::End::kReset)},
      {"stream cut inside an event",
       Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "10\r\ndata: {\"jsonrpc\"\r\n",
                  Reply::End::kClose)},
  };
  for (const auto& [name, reply] : cases) {
    FakeServer server;
    server.answers["tools/list"] = [reply = reply](auto&) { return reply; };
    auto tools = server.ListTools();
    ASSERT_FALSE(tools.ok()) << name;
    // Only the prefix is compared, since the rest depends on how the connection broke.
    EXPECT_EQ(tools.error().text().rfind(R"(calling "tools/list": )", 0), 0u) << name << ": " << tools.error().text();
  }
}

// The first stream ends after a notification with id e1. The client has to pick the request up
// again with a GET that names the last event it saw, as often as needed, until the response
// arrives.
TEST(Session, BrokenStreamIsResumedAfterTheLastEventId) {
  FakeServer server;
  server.answers["tools/list"] = [](auto&) {
    // In an event stream "retry" sets the reconnection delay in milliseconds, so 5 keeps the test
    // short.
    return Events("id: e1\nretry: 5\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n");
  };
  int gets = 0;
  server.answers["GET"] = [&gets](const RecordedRequest& r) {
    ++gets;
    // This stream brings no response but a new id, so the next GET must ask for what follows e2,
    // not e1 again.
    if (r.Header("Last-Event-ID") == "e1") return Events("id: e2\n\n");  // progress, but no answer yet
    return Events("id: e3\ndata: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[{\"name\":\"resumed\"}]}}\n\n");
  };
  auto tools = server.ListTools();
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  ASSERT_EQ(tools->tools.size(), 1u);
  EXPECT_EQ(tools->tools[0].name, "resumed");

  std::vector<std::string> resumed_after;
  for (const auto& r : server.requests()) {
    if (r.method != "GET") continue;
    resumed_after.push_back(r.Header("Last-Event-ID"));
    EXPECT_EQ(r.Header("Accept"), "text/event-stream");
    EXPECT_EQ(r.Header("Mcp-Session-Id"), "s1");
    EXPECT_EQ(r.Header("Mcp-Protocol-Version"), "2025-06-18");
    // A GET has no body, so it must not claim a content type.
    EXPECT_FALSE(r.HasHeader("Content-Type"));
  }
  // The order matters: each reconnection starts from the newest id seen, so nothing is asked for
  // twice.
  EXPECT_EQ(resumed_after, (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(server.Exchanges().back(), "DELETE");
}

TEST(Session, ResumptionGivesUp) {
  // Served for the call and, in the "no progress" row, for each GET too: the id is e1 every time,
  // so the client never gets further.
  const std::string kStream = "id: e1\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n";
  struct Case {
    const char* name;
    std::function<Reply(const RecordedRequest&)> get;
    std::string error;
    // How many GETs the client sends before it gives up.
    int gets;
    bool deleted;
  };
  // Getting e1 again is no progress: five such retries are tolerated, and the error comes after
  // the sixth GET. A resumed stream without any id ends the request after one GET, although e1 was
  // seen earlier. A 404 or a 503 in answer to the GET is final and not retried, and the 404 again
  // leaves no session to close.
  const Case cases[] = {
      {"no progress", [&](auto&) { return Events(kStream); },
       R"(calling "tools/list": sending "tools/list": exceeded 5 retries without progress (session ID: s1))", 6, true},
      {"resumed stream without ids", [](auto&) { return Events("data: {\"jsonrpc\":\"2.0\",\"method\":\"x\"}\n\n"); },
       R"(calling "tools/list": request terminated without response)", 1, true},
      {"session gone", [](auto&) { return Status(404, "Not Found"); },
       R"(calling "tools/list": sending "tools/list": failed to connect (session ID: s1): session not found)", 1,
       false},
      {"busy", [](auto&) { return Status(503, "Service Unavailable"); },
       R"(calling "tools/list": rejected by transport: sending "tools/list": Service Unavailable)", 1, true},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.answers["tools/list"] = [&](auto&) { return Events(kStream); };
    server.answers["GET"] = c.get;
    auto tools = server.ListTools();
    ASSERT_FALSE(tools.ok()) << c.name;
    EXPECT_EQ(tools.error().text(), c.error) << c.name;
    auto ex = server.Exchanges();
    // The count tells a client that gives up at once from one that retries first and reports the
    // same error.
    EXPECT_EQ(std::count(ex.begin(), ex.end(), "GET"), c.gets) << c.name;
    EXPECT_EQ(ex.back() == "DELETE", c.deleted) << c.name;
  }
}

TEST(Session, ResumptionCannotConnect) {
  FakeServer server;
  server.answers["tools/list"] = [](auto&) {
    return Events("id: e1\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n");
  };
  // The connection is reset before a single byte of an answer, which counts as a failure to
  // connect and is tried again, unlike the HTTP errors in ResumptionGivesUp.
  server.answers["GET"] = [](auto&) { return Reply::Raw("", Reply::End::kReset); };
  auto tools = server.ListTools();
  ASSERT_FALSE(tools.ok());
  std::string prefix = R"(calling "tools/list": sending "tools/list": failed to reconnect (session ID: s1): )"
                       R"(connection failed after 5 attempts: Get ")" +
                       server.Url() + "\": ";
  EXPECT_EQ(tools.error().text().substr(0, prefix.size()), prefix) << tools.error().text();
  auto ex = server.Exchanges();
  // curl itself sends a request once more when a kept-alive connection dies before any answer.
  EXPECT_GE(std::count(ex.begin(), ex.end(), "GET"), 5);
  // The upper bound is the five attempts named in the error, each doubled by such a resend.
  EXPECT_LE(std::count(ex.begin(), ex.end(), "GET"), 10);
  // Failing to resume does not mean the session is gone, so it is still closed.
  EXPECT_EQ(ex.back(), "DELETE");
}

// Opens a session, answers tools/call with `result` pasted in as raw JSON text, and calls the tool
// "t" with empty arguments. The fixed id 2 fits because the call directly follows the handshake.
// The session has ended when the caller gets the result, so the result must be readable without
// it.
Result<CallToolResult> CallWith(FakeServer& server, std::string_view result) {
  std::string body = R"({"jsonrpc":"2.0","id":2,"result":)" + std::string(result) + "}";
  server.answers["tools/call"] = [body](auto&) { return Json(body); };
  auto s = server.Connect();
  if (!s.ok()) return s.error();
  return (*s)->CallTool("t", [](json::Writer& w) { w.BeginObject().EndObject(); });
}

TEST(Session, CallToolResults) {
  struct Case {
    const char* name;
    std::string result;
    std::string want;  // "error: ..." or the types and texts of the items
  };
  // An item without text reads as "". One item of an unknown type, or without a type, fails the
  // whole call, even after a good item. isError is different: the call succeeds and the flag is
  // set. In the base64 rows a bad character is reported at its own place, byte 1 of "a*", and a
  // group cut short at the group's start: "aGVsbG8" is "aGVs" and then "bG8", hence byte 4.
  const Case cases[] = {
      {"text items", R"({"content":[{"type":"text","text":"a"},{"type":"text"}]})", "text:a text:"},
      {"every known type",
       R"({"content":[{"type":"image","data":"aGk=","mimeType":"image/png"},{"type":"audio","data":""},)"
       R"({"type":"resource_link","uri":"x:1","name":"n"},{"type":"resource","resource":{"uri":"x:2","blob":"AA=="}},)"
       R"({"type":"tool_use","id":"u","name":"n","input":{}},{"type":"tool_result","toolUseId":"u","content":[]}],)"
       R"("isError":true,"structuredContent":{"k":1}})",
       "error-flag image: audio: resource_link: resource: tool_use: tool_result:"},
      {"no content", "{}", ""},
      {"unknown type", R"({"content":[{"type":"text","text":"a"},{"type":"video"}]})",
       R"(error: calling "tools/call": unrecognized content type "video")"},
      {"item without type", R"({"content":[{"text":"a"}]})",
       R"(error: calling "tools/call": unrecognized content type "")"},
      {"text of the wrong kind", R"({"content":[{"type":"text","text":5}]})",
       R"(error: calling "tools/call": json: cannot unmarshal number into field Content.text of type string)"},
      {"bad base64", R"({"content":[{"type":"image","data":"a*"}]})",
       R"(error: calling "tools/call": illegal base64 data at input byte 1)"},
      {"base64 cut short", R"({"content":[{"type":"image","data":"aGVsbG8"}]})",
       R"(error: calling "tools/call": illegal base64 data at input byte 4)"},
      {"base64 without padding in a blob", R"({"content":[{"type":"resource","resource":{"blob":"AA"}}]})",
       R"(error: calling "tools/call": illegal base64 data at input byte 0)"},
      {"item that is no object", R"({"content":["text"]})",
       R"(error: calling "tools/call": json: cannot unmarshal string into field CallToolResult.content of type Content)"},
      {"isError of the wrong kind", R"({"isError":"yes"})",
       R"(error: calling "tools/call": json: cannot unmarshal string into field CallToolResult.isError of type bool)"},
  };
  for (const auto& c : cases) {
    FakeServer server;
    auto r = CallWith(server, c.result);
    std::string got;
    if (!r.ok()) {
      got = "error: " + r.error().text();
    } else {
      if (r->is_error) got = "error-flag";
      // A blank goes between parts but not in front of the first, so a text "a" and an item
      // without text give "text:a text:", and no content gives "".
      for (const auto& item : r->content) got += (got.empty() ? "" : " ") + item.type + ":" + std::string(item.text);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// Tens of megabytes arrive whole, in one JSON body or one event line; nesting beyond the
// reader's limit is an error, not a crash.
TEST(Session, HugeAndDeepResults) {
  // 24 << 20 is 25,165,824 bytes of text in one string.
  const std::string big(24 << 20, 'x');
  const std::string body = R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":")" + big + R"("}]}})";
  for (bool events : {false, true}) {
    FakeServer server;
    // The same body goes out first as a JSON answer and then as a single data line, so both ways
    // of reading have to cope with its size.
    server.answers["tools/call"] = [&](auto&) { return events ? Events("data: " + body + "\n\n") : Json(body); };
    auto s = server.Connect();
    ASSERT_TRUE(s.ok());
    auto r = (*s)->CallTool("t", [](json::Writer& w) { w.BeginObject().EndObject(); });
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(r->content.size(), 1u);
    EXPECT_EQ(r->content[0].text.size(), big.size());
  }
  FakeServer server;
  const std::size_t depth = 100000;
  // 100,000 arrays inside one another. The reader refuses them while decoding the response, before
  // the result is looked at, so the error speaks of decoding and not of the result's shape.
  auto r = CallWith(server, R"({"structuredContent":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text().rfind(R"(calling "tools/call": sending "tools/call": failed to decode response: )", 0), 0u)
      << r.error().text().substr(0, 200);
}

TEST(Session, CallToolSendsNameAndArguments) {
  FakeServer server;
  auto r = CallWith(server, R"({"content":[]})");
  ASSERT_TRUE(r.ok()) << r.error().text();
  // Index 2 is the call: initialize and the initialized notification come before it. The arguments
  // are what the callback wrote, here an empty object.
  EXPECT_EQ(server.requests()[2].body,
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"t","arguments":{}}})");
}

TEST(Session, ArgumentsThatCannotBeWritten) {
  // JSON has no form for NaN or the infinities, so the arguments cannot be written and the call
  // must fail before anything is sent.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    FakeServer server;
    auto s = server.Connect();
    ASSERT_TRUE(s.ok());
    // The callback reports nothing itself; the writer's failure comes back as the error of
    // CallTool.
    auto r = (*s)->CallTool("t", [bad](json::Writer& w) { w.BeginObject().Key("x").Number(bad).EndObject(); });
    ASSERT_FALSE(r.ok());
    std::string name = std::isnan(bad) ? "NaN" : bad > 0 ? "+Inf" : "-Inf";
    EXPECT_EQ(r.error().text(),
              R"(calling "tools/call": marshaling call parameters: json: unsupported value: )" + name);
    // Destroys the session now, so that its DELETE is in the log before the comparison.
    s->reset();
    // The session was opened and closed without a call.
    EXPECT_EQ(server.Exchanges(),
              (std::vector<std::string>{"POST initialize", "POST notifications/initialized", "DELETE"}));
  }
}

}  // namespace
}  // namespace zorv::mcp
