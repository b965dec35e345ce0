// The client and servers of MCP's stateless revision (2026-07-28): when a refused handshake
// switches a session to it, what its requests look like on the wire, its rounds, pages and errors.
// The handshake's own exchange is pinned down in session_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "mcp/client.h"
#include "mcp/param_headers.h"
#include "support/scripted/fake_mcp_server.h"

namespace zorv::mcp {
namespace {

using testing::FakeMcpServer;
using testing::RecordedRequest;
using testing::Reply;
using namespace testing::fake_mcp;  // NOLINT(google-build-using-namespace): the replies' small vocabulary

// Stateless requests must carry this member in their params. It has no braces of its own, so a
// test splices it in as the last member and closes params and the request with "}}". Bodies are
// compared as text, so the order of the keys and the absence of spaces count.
constexpr char kMeta[] =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{"extensions":{"io.modelcontextprotocol/tasks":{}}},)"
    R"("io.modelcontextprotocol/clientInfo":{"name":"zorv","version":"0.1.0"}})";

// The id of the request `r` carries, as JSON.
std::string IdOf(const RecordedRequest& r) {
  // A body that does not parse, or has no id, gives "null", which keeps the reply built from it
  // valid JSON. The cast to an integer makes std::to_string print 2 and not 2.000000.
  auto doc = json::Parse(r.body);
  auto id = doc.ok() ? doc->root().Find("id") : std::nullopt;
  return id ? std::to_string(static_cast<long long>(id->as_number())) : "null";
}

// `data` is raw JSON and is spliced in unquoted; when empty, the member is left out, so
// Refusal(-32000) has only a code and a message in its error. The id is fixed at 1 because these
// bodies answer the handshake; the first request after it carries 2.
std::string Refusal(int code, std::string_view data = "") {
  std::string d = data.empty() ? "" : R"(,"data":)" + std::string(data);
  return R"({"jsonrpc":"2.0","error":{"code":)" + std::to_string(code) + R"(,"message":"refused")" + d + R"(},"id":1})";
}

// The HTTP status is chosen apart from the body, because the client judges both: the same body
// switches the session at 400 and fails it at 401, 403 or 500.
Reply Refused(int status, std::string_view reason, std::string_view body) { return Json(body, {}, status, reason); }

// The one refusal here that switches a session without a further question: its `supported` list
// already names the revision, so server/discover is not sent.
const std::string kModernOnly = Refusal(-32022, R"({"supported":["2026-07-28"],"requested":"2025-06-18"})");

// `versions` is a raw JSON array. The id can be fixed at 2 because server/discover, when sent,
// directly follows the handshake.
std::string Discovered(std::string_view versions) {
  return R"({"jsonrpc":"2.0","id":2,"result":{"resultType":"complete","supportedVersions":)" + std::string(versions) +
         R"(,"capabilities":{"tools":{}}}})";
}

// A server of the stateless revision only: it refuses the handshake, answers server/discover and
// lists `tools`.
FakeMcpServer& ModernOnly(FakeMcpServer& server, std::string tools = R"([{"name":"a"}])") {
  server.answers["initialize"] = [](auto&) { return Refused(400, "Bad Request", kModernOnly); };
  server.answers["server/discover"] = [](auto&) { return Json(Discovered(R"(["2026-07-28"])")); };
  // `tools` is captured by copy because the handler runs long after this function's parameter is
  // gone. The id is echoed from the request, since it depends on what the session sent before.
  server.answers["tools/list"] = [tools](const RecordedRequest& r) {
    return Json(R"({"jsonrpc":"2.0","id":)" + IdOf(r) + R"(,"result":{"resultType":"complete","tools":)" + tools +
                "}}");
  };
  return server;
}

TEST(Stateless, RefusedHandshakeSwitchesTheSession) {
  FakeMcpServer server;
  ModernOnly(server);
  {
    // The session lives only in this block, so anything it sends on closing has reached the server
    // before the exchanges are compared below.
    auto s = server.Connect();
    ASSERT_TRUE(s.ok()) << s.error().text();
    // Eras are compared by address: the session must refer to the very object that StatelessEra()
    // returns.
    EXPECT_EQ(&(*s)->era(), &StatelessEra());
    EXPECT_EQ((*s)->protocol_version(), "2026-07-28");
    auto tools = (*s)->ListTools();
    ASSERT_TRUE(tools.ok()) << tools.error().text();
    ASSERT_EQ(tools->tools.size(), 1u);
  }
  // No initialized notification, no session, no DELETE.
  EXPECT_EQ(server.Exchanges(), (std::vector<std::string>{"POST initialize", "POST tools/list"}));
  // `list` below refers into this local vector, so it has to stay in scope for the checks that
  // follow.
  const auto reqs = server.requests();
  // The client cannot know the server's revision yet, so the first request is the plain handshake,
  // without the stateless headers.
  EXPECT_EQ(reqs[0].body, kInitBody);
  EXPECT_FALSE(reqs[0].HasHeader("Mcp-Method"));
  const RecordedRequest& list = reqs[1];
  // The id is 2 although this is the first stateless request: numbering goes on from the refused
  // handshake and does not start again.
  EXPECT_EQ(list.body, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{)") + kMeta + "}}");
  EXPECT_EQ(list.Header("MCP-Protocol-Version"), "2026-07-28");
  // HTTP header names ignore case, so both spellings in these checks mean one header, and it may
  // be sent only once.
  EXPECT_EQ(list.HeaderCount("Mcp-Protocol-Version"), 1);
  EXPECT_EQ(list.Header("Mcp-Method"), "tools/list");
  EXPECT_EQ(list.Header("Content-Type"), "application/json");
  EXPECT_EQ(list.Header("Accept"), "application/json, text/event-stream");
  EXPECT_FALSE(list.HasHeader("Mcp-Session-Id"));
  // Mcp-Name goes with a tool call, as CallOnTheWire shows; a listing has no name to give.
  EXPECT_FALSE(list.HasHeader("Mcp-Name"));
}

// Only a refusal that a server of the stateless revision gives switches; every other failure of
// the handshake is the failure it always was.
TEST(Stateless, WhichRefusalsSwitch) {
  // The cases fall into three groups. An unsupported version that names the revision switches at
  // once. A header mismatch (400) or an unknown method (404) is ambiguous, so the client asks
  // server/discover and switches only if the revision is among the versions listed. Anything else
  // fails without asking.
  struct Case {
    const char* name;
    Reply refusal;
    std::string discovered;  // the answer to server/discover; empty: never asked
    bool stateless;
    // What the server must have seen, in order, including the request sent when the attempt is
    // given up.
    std::vector<std::string> exchanges;
    std::string error;
  };
  // A handshake that fails for good is followed by a DELETE, except in the 404 case below, which
  // expects none.
  const std::vector<std::string> kFailed = {"POST initialize", "DELETE"};
  const std::vector<std::string> kProbed = {"POST initialize", "POST server/discover"};
  const std::vector<std::string> kProbedFailed = {"POST initialize", "POST server/discover", "DELETE"};
  const std::string kBad = R"(calling "initialize": sending "initialize": Bad Request)";
  // Status and content type count as much as the error code: kModernOnly is refused as a signal
  // when it comes with 401, 403, 500 or as text/plain. When the probe does not find the revision,
  // the error reported is still that of "initialize", not one about server/discover.
  const Case cases[] = {
      {"unsupported version naming the revision",
       Refused(400, "Bad Request", kModernOnly),
       "",
       true,
       {"POST initialize"},
       ""},
      {"unsupported version naming others",
       Refused(400, "Bad Request", Refusal(-32022, R"({"supported":["2099-01-01"]})")), "", false, kFailed, kBad},
      {"unsupported version without data", Refused(400, "Bad Request", Refusal(-32022)), "", false, kFailed, kBad},
      {"header mismatch, discovered", Refused(400, "Bad Request", Refusal(-32020)), R"(["2026-07-28"])", true, kProbed,
       ""},
      {"header mismatch, other versions", Refused(400, "Bad Request", Refusal(-32020)), R"(["2025-11-25"])", false,
       kProbedFailed, kBad},
      {"method not found, discovered", Refused(404, "Not Found", Refusal(-32601)), R"(["2025-11-25","2026-07-28"])",
       true, kProbed, ""},
      {"method not found, not discovered",
       Refused(404, "Not Found", Refusal(-32601)),
       "null",
       false,
       {"POST initialize", "POST server/discover"},
       R"(calling "initialize": sending "initialize": failed to connect (session ID: ): session not found)"},
      {"legacy server error", Refused(400, "Bad Request", Refusal(-32000)), "", false, kFailed, kBad},
      {"unauthorized", Refused(401, "Unauthorized", kModernOnly), "", false, kFailed,
       R"(calling "initialize": sending "initialize": Unauthorized)"},
      {"forbidden", Refused(403, "Forbidden", kModernOnly), "", false, kFailed,
       R"(calling "initialize": sending "initialize": Forbidden)"},
      {"server error", Refused(500, "Internal Server Error", kModernOnly), "", false, kFailed,
       R"(calling "initialize": rejected by transport: sending "initialize": Internal Server Error)"},
      {"body that is not JSON-RPC", Refused(400, "Bad Request", R"({"error":"bad"})"), "", false, kFailed, kBad},
      {"plain text body", Reply::Http(400, "Bad Request", {"Content-Type: text/plain"}, kModernOnly), "", false,
       kFailed, kBad},
  };
  for (const auto& c : cases) {
    FakeMcpServer server;
    server.answers["initialize"] = [&c](auto&) { return c.refusal; };
    // "null" stands for an answer whose result lists no versions at all. An empty `discovered`
    // would not even build valid JSON here, which does no harm as the expected exchanges of those
    // cases have no probe.
    server.answers["server/discover"] = [&c](auto&) {
      return Json(c.discovered == "null" ? R"({"jsonrpc":"2.0","id":2,"result":{}})" : Discovered(c.discovered));
    };
    {
      auto s = server.Connect();
      EXPECT_EQ(s.ok(), c.stateless) << c.name;
      if (!s.ok()) {
        EXPECT_EQ(s.error().text(), c.error) << c.name;
      }
    }
    EXPECT_EQ(server.Exchanges(), c.exchanges) << c.name;
    // Cases that probe must send server/discover in full stateless form, _meta and headers
    // included, although the session has not switched yet. Cases that do not probe pass through
    // this loop without a check.
    for (const auto& r : server.requests()) {
      if (RpcMethod(r) != "server/discover") continue;
      EXPECT_EQ(r.body, std::string(R"({"jsonrpc":"2.0","id":2,"method":"server/discover","params":{)") + kMeta + "}}")
          << c.name;
      EXPECT_EQ(r.Header("Mcp-Method"), "server/discover") << c.name;
      EXPECT_EQ(r.Header("MCP-Protocol-Version"), "2026-07-28") << c.name;
    }
  }
}

TEST(Stateless, TheVerdictHoldsForTheRun) {
  FakeMcpServer server;
  ModernOnly(server);
  // The memo is declared outside both sessions because it carries the verdict from the first to
  // the second.
  EraMemo eras;
  // This session is a temporary and ends with the statement, so what the second one knows can only
  // come from `eras`.
  ASSERT_TRUE(server.Connect(5, &eras).ok());
  auto second = server.Connect(5, &eras);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(&(*second)->era(), &StatelessEra());
  ASSERT_TRUE((*second)->ListTools().ok());
  // The second session pays no refused handshake.
  EXPECT_EQ(server.Exchanges(), (std::vector<std::string>{"POST initialize", "POST tools/list"}));
}

// Walks tools/list through scripted cursors and checks three things: which cursor each request
// carried, how many pages were kept, and the warning given when the walk stops early. Stopping
// early is still a success, with the tools gathered so far.
TEST(Stateless, PagesAreFollowed) {
  struct Case {
    const char* name;
    std::vector<std::string> cursors;  // nextCursor of each page; "-" for none
    int pages;                         // requests sent
    std::string warning;
  };
  // 100 distinct cursors, c0 to c99: none repeats, so only the limit on pages can end the walk,
  // and the script is longer than the 64 requests expected.
  std::vector<std::string> endless;
  for (int i = 0; i < 100; ++i) endless.push_back(std::string("c").append(std::to_string(i)));
  // In the repeated case the requests carry no cursor, then "a", then "b". The third page names
  // "a" again, so its tools are kept but no fourth request follows. The empty cursor must be sent
  // back as it is: only a missing nextCursor ends the list.
  const Case cases[] = {
      {"one page", {"-"}, 1, ""},
      {"an empty cursor is a cursor", {"", "x", "-"}, 3, ""},
      {"repeated cursor", {"a", "b", "a"}, 3, R"(the server repeated the cursor "a"; the later pages are left out)"},
      {"too many pages", endless, 64, "more than 64 pages of tools; the later pages are left out"},
  };
  for (const auto& c : cases) {
    FakeMcpServer server;
    ModernOnly(server);
    std::vector<std::string> sent;  // the cursor each request carried
    int page = 0;
    // The handler works on this iteration's `page` and `sent` by reference, so each case starts
    // from its first cursor. It replaces the single-page answer that ModernOnly set.
    server.answers["tools/list"] = [&](const RecordedRequest& r) {
      auto doc = json::Parse(r.body);
      auto cursor = doc->root().Find("params")->Find("cursor");
      // "-" records a missing cursor, which keeps it apart from an empty one.
      sent.push_back(cursor ? std::string(cursor->as_string()) : "-");
      // The index is used before it is raised: the first request gets cursors[0] and, with `page`
      // now 1, a tool named "t1". One tool per page is what lets the number of tools be compared
      // with the number of pages.
      const std::string& next = c.cursors[page++];
      std::string id = IdOf(r);
      std::string n = next == "-" ? "" : R"(,"nextCursor":")" + next + R"(")";
      return Json(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"tools":[{"name":"t)" + std::to_string(page) +
                  R"("}])" + n + "}}");
    };
    auto tools = server.ListTools();
    ASSERT_TRUE(tools.ok()) << c.name << ": " << tools.error().text();
    EXPECT_EQ(static_cast<int>(tools->tools.size()), c.pages) << c.name;
    EXPECT_EQ(tools->warning, c.warning) << c.name;
    ASSERT_EQ(static_cast<int>(sent.size()), c.pages) << c.name;
    EXPECT_EQ(sent[0], "-") << c.name;
    // Request i must carry the cursor that page i - 1 returned; the first, checked above, carries
    // none.
    for (int i = 1; i < c.pages; ++i) EXPECT_EQ(sent[i], c.cursors[i - 1]) << c.name;
  }
}

// Calls a tool at a server of the stateless revision whose tools/call answers are `rounds`, one per
// request; the outcome and the calls' bodies.
struct Called {
  // Holds an error until a call has been made. It is read after the session and the server are
  // gone.
  Result<CallToolResult> result;
  std::vector<RecordedRequest> calls;
};
// With `stateless` false the fake server keeps its own answer to the handshake, so the same call
// runs in a session that did not switch. The arguments are always {"x":1}. `rounds` must not be
// empty, as its last entry is looked up by size() - 1.
Called CallModern(const std::vector<std::string>& rounds, bool stateless = true, std::string_view name = "t",
                  const ExtraHeaders& headers = {}) {
  FakeMcpServer server;
  if (stateless) ModernOnly(server);
  std::size_t round = 0;
  server.answers["tools/call"] = [&](const RecordedRequest& r) {
    std::string id = IdOf(r);
    // The last entry answers all further requests: with one entry it is given every time, with
    // three the fourth request gets the third again. That is how a single entry scripts a server
    // that never finishes.
    const std::string& result = rounds[std::min(round++, rounds.size() - 1)];
    // An entry such as "HTTP 404 {...}" is an HTTP error: the status is the three characters from
    // position 5 and the body starts at position 9. The reason phrase stays "Bad Request" whatever
    // the status.
    if (result.starts_with("HTTP ")) return Refused(std::stoi(result.substr(5, 3)), "Bad Request", result.substr(9));
    return Json(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + result + "}");
  };
  Called out{Error("not called"), {}};
  {
    auto s = server.Connect();
    // A failed connection comes back as the result with no calls, so a test's count of calls fails
    // too.
    if (!s.ok()) return {s.error(), {}};
    out.result = (*s)->CallTool(
        name, [](json::Writer& w) { w.BeginObject().Key("x").Int(1).EndObject(); }, headers);
  }
  // Leaves out the handshake and whatever closes the session, so that calls[i] is round i.
  for (const auto& r : server.requests()) {
    if (RpcMethod(r) == "tools/call") out.calls.push_back(r);
  }
  return out;
}

// Reduces a result to one string, so that a table can hold successes and failures in the same
// column. The prefix marks an error; the texts of the content items are joined without a
// separator.
std::string Text(const Result<CallToolResult>& r) {
  if (!r.ok()) return "error: " + r.error().text();
  std::string got;
  for (const auto& item : r->content) got += std::string(item.text);
  return got;
}

// Each script of answers is played to one CallTool. The table fixes when the client calls again,
// when it gives up, and how the server's error data ends up in the message.
TEST(Stateless, ResultsAndRounds) {
  const std::string ok = R"({"resultType":"complete","content":[{"type":"text","text":"done"}]})";
  // The state contains an escaped quote, so its value is s"1. A client that sent it back without
  // escaping it again would produce a body that does not parse.
  const std::string again = R"({"resultType":"input_required","requestState":"s\"1"})";
  struct Case {
    const char* name;
    std::vector<std::string> rounds;
    bool stateless;
    std::string want;
    std::size_t calls;
  };
  // Nine calls for the endless case are the first call and eight further rounds. Input the client
  // cannot give stops at the first call; its methods are listed once each, so "a" and "c" share
  // one elicitation/create, and a request without a method shows as "(no method)". After a normal
  // handshake input_required still counts, but another unknown result type is ignored and the
  // content is used.
  const Case cases[] = {
      {"complete", {ok}, true, "done", 1},
      {"no result type", {R"({"content":[{"type":"text","text":"done"}]})"}, true, "done", 1},
      {"a state sent back", {again, again, ok}, true, "done", 3},
      {"a state sent back after the handshake", {again, ok}, false, "done", 2},
      {"rounds without end", {again}, true, R"(error: calling "tools/call": input still required after 8 rounds)", 9},
      {"input the client cannot give",
       {R"({"resultType":"input_required","requestState":"x","inputRequests":{"a":{"method":"elicitation/create"},)"
        R"("b":{"method":"sampling/createMessage"},"c":{"method":"elicitation/create"}}})"},
       true,
       R"(error: calling "tools/call": the tool asks for input that this client cannot give: elicitation/create, )"
       R"(sampling/createMessage)",
       1},
      {"input required after the handshake",
       {R"({"resultType":"input_required","inputRequests":{"a":{}}})"},
       false,
       R"(error: calling "tools/call": the tool asks for input that this client cannot give: (no method))",
       1},
      {"neither requests nor state",
       {R"({"resultType":"input_required"})"},
       true,
       R"(error: calling "tools/call": invalid result: input required without input requests or request state)",
       1},
      {"unknown result type",
       {R"({"resultType":"later","content":[]})"},
       true,
       R"(error: calling "tools/call": invalid result type "later")",
       1},
      {"unknown result type after the handshake",
       {R"({"resultType":"task","content":[{"type":"text","text":"done"}]})"},
       false,
       "done",
       1},
      {"missing capability",
       {R"(HTTP 400 {"jsonrpc":"2.0","id":2,"error":{"code":-32021,"message":"Missing capability",)"
        R"("data":{"requiredCapabilities":{"elicitation":{},"sampling":{}}}}})"},
       true,
       R"(error: calling "tools/call": Missing capability (the tool needs client capabilities this client does not )"
       R"(offer: elicitation, sampling))",
       1},
      {"header mismatch",
       {R"(HTTP 400 {"jsonrpc":"2.0","id":2,"error":{"code":-32020,"message":"Header mismatch",)"
        R"("data":{"mismatch":{"header":"Mcp-Param-Region"}}}})"},
       true,
       R"(error: calling "tools/call": Header mismatch (header Mcp-Param-Region))",
       1},
      {"unknown method",
       {R"(HTTP 404 {"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"},
       true,
       R"(error: calling "tools/call": Method not found)",
       1},
  };
  for (const auto& c : cases) {
    auto called = CallModern(c.rounds, c.stateless);
    EXPECT_EQ(Text(called.result), c.want) << c.name;
    ASSERT_EQ(called.calls.size(), c.calls) << c.name;
    // Each round is a request of its own, carrying the state the last one returned.
    for (std::size_t i = 0; i < called.calls.size(); ++i) {
      auto doc = json::Parse(called.calls[i].body);
      auto params = doc->root().Find("params");
      auto state = params->Find("requestState");
      // The first request has no state to return; the later ones must have it. This holds for the
      // whole table because only `again` leads to another call.
      EXPECT_EQ(state.has_value(), i > 0) << c.name;
      if (state) {
        EXPECT_EQ(state->as_string(), "s\"1") << c.name;
      }
      // _meta belongs to stateless requests alone, so its presence must follow the era on each
      // round.
      EXPECT_EQ(params->Find("_meta").has_value(), c.stateless) << c.name;
    }
  }
}

TEST(Stateless, CallOnTheWire) {
  // The "é" in the tool name makes the difference between body and header visible: JSON carries it
  // as UTF-8, while the header needs an encoded form.
  auto called =
      CallModern({R"({"structuredContent":{"k":1},"content":[]})"}, true, "say-héllo", {{"Mcp-Param-Region", "eu"}});
  ASSERT_TRUE(called.result.ok()) << called.result.error().text();
  ASSERT_TRUE(called.result->structured_content.has_value());
  EXPECT_TRUE(called.result->structured_content->is_object());
  ASSERT_EQ(called.calls.size(), 1u);
  // Refers into `called`, so it is good only until `called` is assigned again below.
  const auto& r = called.calls[0];
  EXPECT_EQ(r.body, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"say-héllo",)") +
                        R"("arguments":{"x":1},)" + kMeta + "}}");
  EXPECT_EQ(r.Header("Mcp-Method"), "tools/call");
  // The base64 text holds the ten UTF-8 bytes of "say-héllo", in which "é" takes two. The
  // =?base64? and ?= around it tell the reader that the value is encoded.
  EXPECT_EQ(r.Header("Mcp-Name"), "=?base64?c2F5LWjDqWxsbw==?=");
  EXPECT_EQ(r.Header("Mcp-Param-Region"), "eu");
  // After the handshake the same call carries none of it, and structured content is not kept.
  called = CallModern({R"({"structuredContent":{"k":1},"content":[]})"}, false, "t", {{"Mcp-Param-Region", "eu"}});
  ASSERT_TRUE(called.result.ok());
  EXPECT_FALSE(called.result->structured_content.has_value());
  // The caller passed this header here as well, so it is the client that must drop it in a session
  // that did not switch.
  EXPECT_FALSE(called.calls[0].HasHeader("Mcp-Param-Region"));
  EXPECT_FALSE(called.calls[0].HasHeader("Mcp-Name"));
  EXPECT_FALSE(called.calls[0].HasHeader("Mcp-Method"));
}

// Reads the x-mcp-header annotations of a tool's input schema. One bad annotation makes the whole
// schema an error, even when it sits on a nested property that would not be kept.
TEST(ParamHeaders, Annotations) {
  struct Case {
    const char* name;
    std::string schema;
    std::string want;  // "name@property:type ..." or "error: ..."
  };
  // Results keep the order of the schema: r, n, b, not sorted. Names are compared without regard
  // to case, so "Ab" and "aB" collide, also between a nested and a top-level property. `items` and
  // `anyOf` are searched, and an annotation there is an error, whereas the contents of `default`
  // are plain data and are passed over.
  const Case cases[] = {
      {"none", R"({"type":"object","properties":{"a":{"type":"string"}}})", ""},
      {"top-level properties",
       R"({"properties":{"r":{"type":"string","x-mcp-header":"Region"},"n":{"type":"integer","x-mcp-header":"N"},)"
       R"("b":{"type":"boolean","x-mcp-header":"B"}}})",
       "Region@r:string N@n:integer B@b:boolean"},
      // A nested property has no value of its own in a call: its annotation is checked, not kept.
      {"nested through properties",
       R"({"properties":{"o":{"properties":{"i":{"type":"string","x-mcp-header":"I"}}},)"
       R"("t":{"type":"string","x-mcp-header":"T"}}})",
       "T@t:string"},
      {"nested, breaking a rule", R"({"properties":{"o":{"properties":{"i":{"type":"number","x-mcp-header":"I"}}}}})",
       R"(error: x-mcp-header of property "o.i": the property's type is not string, integer or boolean)"},
      {"nested, repeating a top-level name",
       R"({"properties":{"t":{"type":"string","x-mcp-header":"Same"},)"
       R"("o":{"properties":{"i":{"type":"string","x-mcp-header":"SAME"}}}}})",
       R"(error: x-mcp-header of property "o.i": "SAME" is used twice)"},
      {"under a property named \"\"",
       R"({"properties":{"":{"properties":{"i":{"type":"string","x-mcp-header":"I"}}}}})", ""},
      {"data is not schema", R"({"properties":{"a":{"type":"string","default":{"x-mcp-header":"D"}}}})", ""},
      {"in items", R"({"properties":{"l":{"type":"array","items":{"type":"string","x-mcp-header":"L"}}}})",
       R"(error: x-mcp-header of property "l": not on a property reached through "properties" alone)"},
      {"in a composition", R"({"properties":{"a":{"anyOf":[{"type":"string","x-mcp-header":"A"}]}}})",
       R"(error: x-mcp-header of property "a": not on a property reached through "properties" alone)"},
      {"on the schema itself", R"({"type":"object","x-mcp-header":"S"})",
       R"(error: x-mcp-header of the schema itself: not on a property reached through "properties" alone)"},
      {"a number", R"({"properties":{"n":{"type":"number","x-mcp-header":"N"}}})",
       R"(error: x-mcp-header of property "n": the property's type is not string, integer or boolean)"},
      {"not a string", R"({"properties":{"n":{"type":"string","x-mcp-header":7}}})",
       R"(error: x-mcp-header of property "n": not a string)"},
      {"empty", R"({"properties":{"n":{"type":"string","x-mcp-header":""}}})",
       R"(error: x-mcp-header of property "n": empty)"},
      {"not a token", R"({"properties":{"n":{"type":"string","x-mcp-header":"A B\r\n"}}})",
       R"(error: x-mcp-header of property "n": "A B\r\n" is not a header name)"},
      {"used twice",
       R"({"properties":{"a":{"type":"string","x-mcp-header":"Ab"},"b":{"type":"string","x-mcp-header":"aB"}}})",
       R"(error: x-mcp-header of property "b": "aB" is used twice)"},
  };
  for (const auto& c : cases) {
    auto doc = json::Parse(c.schema);
    ASSERT_TRUE(doc.ok()) << c.name;
    auto got = ParamHeaders(doc->root());
    // Stays empty when the schema has no annotation to keep, which the "error: " prefix tells
    // apart from a failure.
    std::string text;
    if (!got.ok()) {
      text = "error: " + got.error().text();
    } else {
      for (const auto& h : *got) {
        // The space goes before each entry but the first, giving for example "Region@r:string
        // N@n:integer".
        text += (text.empty() ? "" : " ") + h.name + "@" + h.property + ":" + h.type;
      }
    }
    EXPECT_EQ(text, c.want) << c.name;
  }
}

// Which values may stand in a header as they are and which must be wrapped in base64.
TEST(ParamHeaders, Values) {
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"us-west1", "us-west1"},
           {"Hello, 世界", "=?base64?SGVsbG8sIOS4lueVjA==?="},
           {" padded ", "=?base64?IHBhZGRlZCA=?="},
           {"line1\nline2", "=?base64?bGluZTEKbGluZTI=?="},
           {"=?base64?literal?=", "=?base64?PT9iYXNlNjQ/bGl0ZXJhbD89?="},
           {"a\tb", "a\tb"},
           {"",
            "=?base64?"
            "?="},
       }) {
    EXPECT_EQ(HeaderValue(in), want) << in;
  }
}

}  // namespace
}  // namespace zorv::mcp
