// How a session finds its era beyond a refused handshake, and what the stateless era does when
// an answer is lost, a header does not match, or a peer sends more than a careful client keeps.
// The refusals that switch are in stateless_test.cc, the handshake's bytes in session_test.cc.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "json/reader.h"
#include "mcp/client.h"
#include "support/scripted/fake_mcp_server.h"

namespace zorv::mcp {
namespace {

using testing::FakeMcpServer;
using testing::RecordedRequest;
using testing::Reply;
using namespace testing::fake_mcp;  // NOLINT(google-build-using-namespace): the replies' small vocabulary

// The number goes through long long because std::to_string on a double would give "2.000000"
// instead of "2". A body that does not parse, or has no id, yields "null", which can still be
// pasted into a reply as valid JSON.
std::string IdOf(const RecordedRequest& r) {
  auto doc = json::Parse(r.body);
  auto id = doc.ok() ? doc->root().Find("id") : std::nullopt;
  return id ? std::to_string(static_cast<long long>(id->as_number())) : "null";
}

// Copies the id from the request at hand, so one lambda can answer both a call and its resend,
// which carries a new id. `result` is pasted in as it is and must be one complete JSON value.
Reply Answer(const RecordedRequest& r, std::string_view result) {
  return Json(R"({"jsonrpc":"2.0","id":)" + IdOf(r) + R"(,"result":)" + std::string(result) + "}");
}

// The id is fixed at 2 because initialize takes id 1 and server/discover is the request right
// after it.
std::string Discovered() {
  return R"({"jsonrpc":"2.0","id":2,"result":{"supportedVersions":["2026-07-28"],"capabilities":{}}})";
}

// A server of the stateless revision alone that answers initialize with its own version.
FakeMcpServer& AnswersWithItsVersion(FakeMcpServer& server, std::string tools = R"([{"name":"t"}])") {
  // The session id header is there as bait: a session of the stateless era must not send it back,
  // which InitializeAnsweredWithTheStatelessVersion checks.
  server.answers["initialize"] = [](auto&) { return Json(InitResult("2026-07-28"), {"Mcp-Session-Id: s9"}); };
  // `tools` is captured by value, since the handler runs long after this function's parameter is
  // gone.
  server.answers["tools/list"] = [tools](const RecordedRequest& r) { return Answer(r, R"({"tools":)" + tools + "}"); };
  return server;
}

// The answer to initialize alone settles the era here, without a server/discover. The memo is
// declared outside the inner block so that it outlives the first session and carries what was
// learned to the second Connect, which then needs no request at all.
TEST(EraDetection, InitializeAnsweredWithTheStatelessVersion) {
  FakeMcpServer server;
  AnswersWithItsVersion(server);
  EraMemo eras;
  {
    // The inner block ends the session before the exchanges are compared, so a DELETE sent on
    // closing would show up in the list.
    auto s = server.Connect(5, &eras);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(&(*s)->era(), &StatelessEra());
    EXPECT_EQ((*s)->protocol_version(), "2026-07-28");
    ASSERT_TRUE((*s)->ListTools().ok());
  }
  ASSERT_TRUE(server.Connect(5, &eras).ok());
  // No initialized notification, no session id, no DELETE; the next session goes straight on.
  EXPECT_EQ(server.Exchanges(), (std::vector<std::string>{"POST initialize", "POST tools/list"}));
  // Index 0 is initialize, so index 1 is the listing, the first request made after the era was
  // settled.
  const auto list = server.requests()[1];
  EXPECT_FALSE(list.HasHeader("Mcp-Session-Id"));
  EXPECT_EQ(list.Header("MCP-Protocol-Version"), "2026-07-28");
  EXPECT_EQ(list.Header("Mcp-Method"), "tools/list");
}

// Error code -32601 leads to server/discover whatever the HTTP status says, while another code at
// 200 does not. If the discovery names no usable revision, the session fails with the error
// initialize gave, not with one about the discovery.
TEST(EraDetection, MethodNotFoundUnderAnyStatus) {
  const std::string kNotFound = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found"}})";
  struct Case {
    const char* name;
    Reply refusal;
    bool discovered;  // server/discover names the revision
    bool stateless;
    std::vector<std::string> exchanges;
    std::string error;
  };
  // Rows that stay in the handshake era end in a DELETE, and those that switch do not. The last
  // row keeps `discovered` true to show that error -32603 fails the session although a discovery
  // would have succeeded.
  const Case cases[] = {
      {"200 with the error", Json(kNotFound), true, true, {"POST initialize", "POST server/discover"}, ""},
      {"200, not discovered",
       Json(kNotFound),
       false,
       false,
       {"POST initialize", "POST server/discover", "DELETE"},
       R"(calling "initialize": Method not found)"},
      {"400", Json(kNotFound, {}, 400, "Bad Request"), true, true, {"POST initialize", "POST server/discover"}, ""},
      {"500",
       Json(kNotFound, {}, 500, "Internal Server Error"),
       true,
       true,
       {"POST initialize", "POST server/discover"},
       ""},
      {"media type in capitals",
       Reply::Http(404, "Not Found", {"Content-Type: Application/JSON"}, kNotFound),
       true,
       true,
       {"POST initialize", "POST server/discover"},
       ""},
      {"another error at 200",
       Json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"boom"}})"),
       true,
       false,
       {"POST initialize", "DELETE"},
       R"(calling "initialize": boom)"},
  };
  for (const auto& c : cases) {
    FakeMcpServer server;
    server.answers["initialize"] = [&c](auto&) { return c.refusal; };
    server.answers["server/discover"] = [&c](auto&) {
      // The empty result is a well-formed answer without supportedVersions, so it tests missing
      // content rather than a failed request.
      return Json(c.discovered ? Discovered() : R"({"jsonrpc":"2.0","id":2,"result":{}})");
    };
    {
      // The session must be gone before the exchanges are read below, because the DELETE that some
      // rows expect is part of its end.
      auto s = server.Connect();
      EXPECT_EQ(s.ok(), c.stateless) << c.name;
      // Rows that succeed leave `error` empty, so the text is compared only after a failure.
      if (!s.ok()) {
        EXPECT_EQ(s.error().text(), c.error) << c.name;
      }
    }
    EXPECT_EQ(server.Exchanges(), c.exchanges) << c.name;
  }
}

// A discover answer is read up to a bound: an endless one is not a server of the revision.
TEST(EraDetection, DiscoverAnswerIsBounded) {
  // The 404 with a JSON-RPC error makes the client try server/discover, whose answer then never
  // completes within the bound. Blanks are valid before a JSON value, so a reader has no syntax
  // error to stop at and only a limit on size can end it.
  FakeMcpServer server;
  server.answers["initialize"] = [](auto&) {
    return Json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"no"}})", {}, 404, "Not Found");
  };
  server.answers["server/discover"] = [](auto&) {
    Reply r = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    // One piece is a whole chunk: hexadecimal 10000 is 65536 bytes, matching the 0x10000 blanks.
    // Repeated 65536 times, that makes the 4 GiB mentioned below.
    r.pieces.push_back({"10000\r\n" + std::string(0x10000, ' ') + "\r\n", std::chrono::milliseconds(0), 1u << 16});
    return r;
  };
  auto started = std::chrono::steady_clock::now();
  auto s = server.Connect();
  ASSERT_FALSE(s.ok());
  // The reported error is the one of the refused initialize, so the failed discovery leaves no
  // trace in the text.
  EXPECT_EQ(s.error().text(),
            R"(calling "initialize": sending "initialize": failed to connect (session ID: ): session not found)");
  // Well before 4 GiB of blanks could have arrived.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// Calls tool "t" at a server of the stateless revision whose tools/call answers are `calls`, one
// per request (the last repeated), after a listing of `tools`.
struct Called {
  // Starts as an error, so a result that was never assigned cannot pass for a successful call.
  Result<CallToolResult> result = Error("not called");
  std::vector<RecordedRequest> requests;  // tools/list and tools/call
};
// Runs one whole session: connect, call "t" with empty arguments, close, then collect what the
// server saw. `calls` must not be empty, since the index is clamped to calls.size() - 1.
Called CallStateless(const std::vector<std::function<Reply(const RecordedRequest&)>>& calls, const ListedTool& listed,
                     std::string tools = R"([{"name":"t"}])", Session::HeaderValues values = nullptr) {
  FakeMcpServer server;
  AnswersWithItsVersion(server, std::move(tools));
  std::size_t n = 0;
  // With {Broken, Done} the requests get entries 0, 1, 1 and so on; with {Broken} each gets entry
  // 0. That is how a test tells "fails once" from "keeps failing".
  server.answers["tools/call"] = [&](const RecordedRequest& r) { return calls[std::min(n++, calls.size() - 1)](r); };
  // The default values are built from the property's name, so property "region" with header
  // "Region" gives "Mcp-Param-Region: v-region". A test can thus see from the value which
  // annotation produced the header.
  if (!values)
    values = [](const std::vector<ParamHeader>& headers) {
      ExtraHeaders out;
      for (const auto& h : headers) out.emplace_back("Mcp-Param-" + h.name, "v-" + h.property);
      return out;
    };
  Called out;
  {
    auto s = server.Connect();
    // A failed connect is returned as the call's result with no requests, so the test's own
    // assertion prints the reason.
    if (!s.ok()) return {s.error(), {}};
    out.result = (*s)->CallTool(
        "t", [](json::Writer& w) { w.BeginObject().EndObject(); }, listed, values);
  }
  // Leaving out initialize makes index 0 the first request the call itself caused, and an empty
  // list means that the call sent nothing.
  for (const auto& r : server.requests()) {
    if (r.method == "POST" && RpcMethod(r) != "initialize") out.requests.push_back(r);
  }
  return out;
}

// Serves as the good answer after a failure; it takes its id from the request, so it fits a resend
// too.
Reply Done(const RecordedRequest& r) { return Answer(r, R"({"content":[{"type":"text","text":"done"}]})"); }
// An event stream that ends before the answer.
Reply Broken(const RecordedRequest&) { return Events(": nothing yet\n\n"); }

// Without an answer the client cannot know whether the tool ran, so a resend is acceptable only if
// running it twice does no harm. Either hint is enough; with neither, the error says that the
// outcome is unknown.
TEST(StatelessCall, LostAnswerIsSentAgainWhenTheToolAllows) {
  struct Case {
    const char* name;
    ToolAnnotations hints;
    std::string error;  // empty: "done" after a second request
  };
  const Case cases[] = {
      {"read-only", {true, false}, ""},
      {"idempotent", {false, true}, ""},
      {"neither",
       {false, false},
       R"(calling "tools/call": request terminated without response; the call's outcome is unknown (not sent again: )"
       R"(the tool is marked neither read-only nor idempotent))"},
  };
  for (const auto& c : cases) {
    // The empty header list means that the listing was examined and had no annotations, unlike
    // std::nullopt in ListedInAnotherEra, which means nobody has looked yet.
    auto called = CallStateless({Broken, Done}, ListedTool{c.hints, std::vector<ParamHeader>{}, {}, nullptr});
    if (c.error.empty()) {
      ASSERT_TRUE(called.result.ok()) << c.name << ": " << called.result.error().text();
      ASSERT_EQ(called.requests.size(), 2u) << c.name;
      // Sent again as a new request.
      EXPECT_EQ(IdOf(called.requests[0]), "2") << c.name;
      EXPECT_EQ(IdOf(called.requests[1]), "3") << c.name;
    } else {
      ASSERT_FALSE(called.result.ok()) << c.name;
      EXPECT_EQ(called.result.error().text(), c.error) << c.name;
      EXPECT_EQ(called.requests.size(), 1u) << c.name;
    }
  }
  // Twice lost is lost: sent once more, not again and again.
  auto called = CallStateless({Broken}, ListedTool{{true, false}, std::vector<ParamHeader>{}, {}, nullptr});
  // The tool is read-only, so the failure comes from the limit of two requests and not from the
  // hints. The text therefore lacks the remark about an unknown outcome.
  ASSERT_FALSE(called.result.ok());
  EXPECT_EQ(called.result.error().text(), R"(calling "tools/call": request terminated without response)");
  EXPECT_EQ(called.requests.size(), 2u);
}

// A listing depends on no tool's hints: losing its answer leads to a second request without any
// condition.
TEST(StatelessCall, LostListingIsSentAgain) {
  FakeMcpServer server;
  AnswersWithItsVersion(server);
  int n = 0;
  server.answers["tools/list"] = [&n](const RecordedRequest& r) {
    // The first answer has complete headers but closes before any event, so the loss happens after
    // the server accepted the request.
    if (n++ == 0) return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n", Reply::End::kClose);
    return Answer(r, R"({"tools":[{"name":"t"}]})");
  };
  auto tools = server.ListTools();
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  EXPECT_EQ(tools->tools.size(), 1u);
  EXPECT_EQ(server.Exchanges(), (std::vector<std::string>{"POST initialize", "POST tools/list", "POST tools/list"}));
}

// The schema turns argument "region" into header "Mcp-Param-Region", the name that the tests below
// look for.
const char kAnnotated[] =
    R"([{"name":"t","inputSchema":{"properties":{"region":{"type":"string","x-mcp-header":"Region"}}}}])";

// A mismatch means that the client's idea of the tool may be stale, so it lists the tools again
// and repeats the call with the new annotations. This needs no read-only or idempotent hint: the
// ListedTool here sets neither.
TEST(StatelessCall, HeaderMismatchListsAgainAndRetriesOnce) {
  auto mismatch = [](const RecordedRequest& r) {
    return Json(R"({"jsonrpc":"2.0","id":)" + IdOf(r) +
                    R"(,"error":{"code":-32020,"message":"Header mismatch","data":{"header":"Mcp-Param-Region"}}})",
                {}, 400, "Bad Request");
  };
  // The call was made with what an older listing said: no annotation.
  auto called = CallStateless({mismatch, Done}, ListedTool{{}, std::vector<ParamHeader>{}, {}, nullptr}, kAnnotated);
  ASSERT_TRUE(called.result.ok()) << called.result.error().text();
  std::vector<std::string> methods;
  for (const auto& r : called.requests) methods.push_back(RpcMethod(r));
  // The order matters: the listing has to come between the two calls, or the second would be sent
  // with the same headers as the first.
  EXPECT_EQ(methods, (std::vector<std::string>{"tools/call", "tools/list", "tools/call"}));
  EXPECT_FALSE(called.requests[0].HasHeader("Mcp-Param-Region"));
  EXPECT_EQ(called.requests[2].Header("Mcp-Param-Region"), "v-region");
  // A second mismatch is the error.
  called = CallStateless({mismatch}, ListedTool{{}, std::vector<ParamHeader>{}, {}, nullptr}, kAnnotated);
  // Three requests are again call, listing, call. The second mismatch starts no further listing,
  // which keeps a server that always refuses from holding the client in a loop.
  ASSERT_FALSE(called.result.ok());
  EXPECT_EQ(called.result.error().text(), R"(calling "tools/call": Header mismatch (header Mcp-Param-Region))");
  EXPECT_EQ(called.requests.size(), 3u);
}

// A tool listed in the handshake era and called in the stateless one: the call looks at the
// annotations the listing did not.
TEST(StatelessCall, ListedInAnotherEra) {
  // The document is handed over in a shared pointer next to its root, so the schema stays alive
  // for as long as the listed tool refers to it.
  auto schema = json::Parse(R"({"properties":{"region":{"type":"string","x-mcp-header":"Region"}}})");
  auto shared = std::make_shared<const json::Document>(std::move(schema).value());
  auto called = CallStateless({Done}, ListedTool{{}, std::nullopt, shared->root(), shared});
  ASSERT_TRUE(called.result.ok()) << called.result.error().text();
  EXPECT_EQ(called.requests[0].Header("Mcp-Param-Region"), "v-region");

  // The type "number" is not allowed for a header annotation. The call must fail before anything
  // is sent, hence the check for an empty request list.
  auto broken = json::Parse(R"({"properties":{"n":{"type":"number","x-mcp-header":"N"}}})");
  auto bad = std::make_shared<const json::Document>(std::move(broken).value());
  called = CallStateless({Done}, ListedTool{{}, std::nullopt, bad->root(), bad});
  ASSERT_FALSE(called.result.ok());
  EXPECT_EQ(called.result.error().text(),
            R"(the tool's header annotations break the rules of protocol revision 2026-07-28: x-mcp-header of )"
            R"(property "n": the property's type is not string, integer or boolean)");
  EXPECT_TRUE(called.requests.empty());
}

// Both answers are legal JSON-RPC but far larger than an error line should be. The text shown must
// stay short, and building it must not take time that grows with the square of the number of
// entries.
TEST(StatelessCall, HostileAnswers) {
  // 10^5 distinct input methods, one of them a megabyte long: named in one bounded line.
  std::string requests = R"({"big":{"method":")" + std::string(1 << 20, 'm') + R"("})";
  // The names repeat after 50000, so with the long one there are 50001 distinct methods. The text
  // shows five of them in order of appearance, the first cut to 64 characters, and 50001 - 5
  // leaves the 49996 it counts.
  for (int i = 0; i < 100000; ++i)
    requests += R"(,"r)" + std::to_string(i) + R"(":{"method":"m)" + std::to_string(i % 50000) + R"("})";
  requests += "}";
  auto input = [&requests](const RecordedRequest& r) {
    return Answer(r, R"({"resultType":"input_required","inputRequests":)" + requests + "}");
  };
  auto started = std::chrono::steady_clock::now();
  auto called = CallStateless({input}, ListedTool{});
  ASSERT_FALSE(called.result.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const std::string& text = called.result.error().text();
  EXPECT_EQ(text, R"(calling "tools/call": the tool asks for input that this client cannot give: ")" +
                      std::string(64, 'm') + R"("…, m0, m1, m2, m3, and 49996 more)");

  // A megabyte message is shown cut.
  auto huge = [](const RecordedRequest& r) {
    // The two-byte "é" sits across the limit of 4096 bytes. It is dropped whole, so the count of
    // what is left out is its 2 bytes plus the 1048576 that follow.
    return Json(R"({"jsonrpc":"2.0","id":)" + IdOf(r) + R"(,"error":{"code":-32603,"message":")" +
                std::string(4095, 'e') + "é" + std::string(1 << 20, 'x') + R"("}})");
  };
  called = CallStateless({huge}, ListedTool{});
  ASSERT_FALSE(called.result.ok());
  EXPECT_EQ(called.result.error().text(), R"(calling "tools/call": )" + std::string(4095, 'e') + "… (" +
                                              std::to_string(2 + (1 << 20)) + " bytes more)");
}

// The request state belongs to the server and has to return byte for byte. The first two states
// hold lone surrogates, which have no valid UTF-8 form, so decoding and encoding them again could
// not restore the text.
TEST(StatelessCall, RequestStateIsEchoedAsWritten) {
  const std::vector<std::string> states = {R"("a\ud800b")", R"("\uDC00")", R"("plain")", R"("é\n")"};
  for (const auto& state : states) {
    int round = 0;
    auto rounds = [&](const RecordedRequest& r) {
      // Only the first answer asks for another round, and it asks for no input, so the client can
      // continue by itself with just the state.
      if (round++ == 0) return Answer(r, R"({"resultType":"input_required","requestState":)" + state + "}");
      return Done(r);
    };
    auto called = CallStateless({rounds}, ListedTool{});
    ASSERT_TRUE(called.result.ok()) << state;
    ASSERT_EQ(called.requests.size(), 2u);
    const std::string& body = called.requests[1].body;
    // The search includes the quotes and the comma after the value, so a state that was cut or
    // extended would not match.
    EXPECT_NE(body.find(R"("requestState":)" + state + ","), std::string::npos) << body;
  }
}

// A tool that reports its own failure still gives a successful Result; is_error carries the
// failure. The missing "content" must not cost the caller the structured part.
TEST(StatelessCall, ErrorWithOnlyStructuredContentKeepsIt) {
  auto called = CallStateless(
      {[](const RecordedRequest& r) { return Answer(r, R"({"isError":true,"structuredContent":{"why":"x"}})"); }},
      ListedTool{});
  ASSERT_TRUE(called.result.ok());
  EXPECT_TRUE(called.result->is_error);
  ASSERT_TRUE(called.result->structured_content.has_value());
}

// Exactly 4096 bytes pass uncut. With 4095 letters and a two-byte "é" the text has 4097, and a cut
// at 4096 would split the character, so it falls back to 4095 and reports 2 bytes more.
TEST(ShownMessage, CutAtACharacter) {
  EXPECT_EQ(ShownMessage("short"), "short");
  EXPECT_EQ(ShownMessage(std::string(4096, 'a')), std::string(4096, 'a'));
  EXPECT_EQ(ShownMessage(std::string(4095, 'a') + "é"), std::string(4095, 'a') + "… (2 bytes more)");
}

}  // namespace
}  // namespace zorv::mcp
