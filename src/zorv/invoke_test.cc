/*
 * Runs invokeTool end to end over HTTP and checks the two sides it connects: the request body the
 * server receives and the text or error the caller gets. Except for the unreachable address, the
 * servers are played by an in-process fake gateway holding canned tools, and its recorded requests
 * are read back after the calls. Each invokeTool call opens its own session, so cases share a
 * gateway but no session state. Comparisons are mostly of whole strings, so a change in spacing,
 * member order, escaping or error prefix fails here.
 */
#include "zorv/invoke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "support/fakegateway/fake_gateway.h"

namespace zorv::app {
namespace {

using zorv::testing::FakeGateway;
using zorv::testing::FakeServer;
using zorv::testing::FakeTool;

// Every result case is one tool of one server, whose answer is sent exactly as written here.
FakeServer resultServer() {
  // The raw string literals leave backslashes alone, so \n or \" here is a JSON escape that the
  // client decodes: "first\nline" arrives as two lines. The tool names are the keys that the cases
  // in the Results test use to pick an answer, so the two tables must change together.
  const std::pair<const char*, const char*> results[] = {
      {"object_and_words",
       R"({"content":[{"type":"text","text":"{\"b\":1,\"a\":[]}"},{"type":"text","text":"plain words"}]})"},
      {"number", R"({"content":[{"type":"text","text":"42"}]})"},
      {"padded_number", R"({"content":[{"type":"text","text":" \t42\r\n"}]})"},
      {"two_values", R"({"content":[{"type":"text","text":"{} {}"}]})"},
      {"json_then_text", R"({"content":[{"type":"text","text":"[1] and more"}]})"},
      {"less_than", R"({"content":[{"type":"text","text":"\"a<b\""}]})"},
      {"big_integer", R"({"content":[{"type":"text","text":"9007199254740993"}]})"},
      {"image_only", R"({"content":[{"type":"image","data":"aGk=","mimeType":"image/png"}]})"},
      {"error_with_texts",
       R"({"isError":true,"content":[{"type":"image","data":""},{"type":"text","text":"first\nline"},{"type":"text","text":"second"}]})"},
      {"error_without_text", R"({"isError":true,"content":[{"type":"image","data":""}]})"},
      {"structured", R"({"structuredContent":{"k":1},"content":[{"type":"text","text":"{\"k\":1}"}]})"},
      {"unknown_type", R"({"content":[{"type":"text","text":"never shown"},{"type":"hologram"}]})"},
      {"trailing_newline", R"({"content":[{"type":"text","text":"line\n"}]})"},
      {"empty_and_absent", R"({"content":[{"type":"text","text":""},{"type":"text"}]})"},
      {"mixed",
       R"({"content":[{"type":"text","text":"x"},{"type":"resource_link","uri":"u:1","name":"n"},{"type":"text","text":"null"}]})"},
      {"not_an_error", R"({"isError":false,"content":[{"type":"text","text":"fine"}]})"},
  };
  FakeServer server{.name = "results", .eventStream = true};
  for (const auto& [tool, result] : results) server.tools.push_back({.name = tool, .result = result});
  return server;
}

// Covers how invokeTool turns a result into output: text items are printed in order, each followed
// by a newline, and other known items are skipped.
TEST(InvokeTool, Results) {
  FakeGateway gw({resultServer()});
  const std::string url = gw.base_url() + "/mcp/v1/results";
  struct Case {
    const char* tool;
    std::string out;
    std::string error;  // empty: success
  };
  // A text is reformatted only if it is exactly one JSON value, so "{} {}" passes through
  // unchanged while the padded 42 loses its whitespace. Numbers go through a double:
  // 9007199254740993 is 2^53 + 1, which has no double and rounds to 9007199254740992. A text
  // ending in a newline gets a second one, and an absent text prints like an empty one. An unknown
  // item type fails the whole result, so the text before it is not printed.
  const Case cases[] = {
      {"object_and_words", "{\n  \"a\": [],\n  \"b\": 1\n}\nplain words\n", ""},
      {"number", "42\n", ""},
      {"padded_number", "42\n", ""},
      {"two_values", "{} {}\n", ""},
      {"json_then_text", "[1] and more\n", ""},
      {"less_than", "\"a\\u003cb\"\n", ""},
      {"big_integer", "9007199254740992\n", ""},
      {"image_only", "", ""},
      {"error_with_texts", "", "tool error: first\nline"},
      {"error_without_text", "", "tool returned an error"},
      {"structured", "{\n  \"k\": 1\n}\n", ""},
      {"unknown_type", "", R"(calling tool: calling "tools/call": unrecognized content type "hologram")"},
      {"trailing_newline", "line\n\n", ""},
      {"empty_and_absent", "\n\n", ""},
      {"mixed", "x\nnull\n", ""},
      {"not_an_error", "fine\n", ""},
      {"no_such_tool", "", R"(calling tool: calling "tools/call": MCP error -32602: Tool no_such_tool not found)"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Status st = invokeTool(http::DefaultClient(), url, c.tool, {}, out);
    EXPECT_EQ(st.ok() ? "" : st.error().text(), c.error) << c.tool;
    EXPECT_EQ(out.str(), c.out) << c.tool;
  }
}

TEST(InvokeTool, Arguments) {
  FakeGateway gw({{.name = "s", .tools = {{.name = "echo"}}, .stateless = true}});
  const std::string url = gw.base_url() + "/mcp/v1/s";
  std::ostringstream out;
  // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does not
  // fit a signed 64-bit literal before the minus sign applies.
  ArgumentMap args{{"maxResults", std::int64_t{5}},
                   {"big", std::int64_t{-9223372036854775807 - 1}},
                   {"tiny", 0.0000001},
                   {"huge", 1e21},
                   {"ratio", 0.5},
                   {"query", cli::FlagKinds::Of<cli::StringKind>("<a & b>")},
                   {"all", true},
                   {"tags", std::vector<std::string>{"x", "y"}},
                   {"none", std::vector<std::string>{}},
                   {"Zeta", cli::FlagKinds::Of<cli::StringKind>("upper case sorts first")}};
  ASSERT_TRUE(invokeTool(http::DefaultClient(), url, "echo", args, out).ok());
  ASSERT_TRUE(invokeTool(http::DefaultClient(), url, "echo", {}, out).ok());
  auto bodies = gw.CallBodies();
  ASSERT_EQ(bodies.size(), 2u);
  // Names sort by byte, so "Zeta" (Z is 0x5A) comes before "all" (a is 0x61). The empty list is
  // sent as [] instead of being dropped, and "<a & b>" goes out unescaped, unlike the "<" in
  // printed results.
  EXPECT_EQ(
      bodies[0],
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{"Zeta":"upper case sorts first",)"
      R"("all":true,"big":-9223372036854775808,"huge":1e+21,"maxResults":5,"none":[],"query":"<a & b>","ratio":0.5,)"
      R"("tags":["x","y"],"tiny":1e-7}}})");
  // An empty map still sends an arguments object. The id is 2 again because this call has a new
  // session, whose numbering starts over.
  EXPECT_EQ(bodies[1], R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{}}})");
}

// A non-finite number fails the JSON writer while the call is being encoded, which happens after
// the handshake; hence the "calling tool: " prefix and not the connecting one.
TEST(InvokeTool, ArgumentsThatCannotBeSent) {
  FakeGateway gw({{.name = "s", .tools = {{.name = "echo"}}}});
  for (auto [value, name] :
       {std::pair{std::nan(""), "NaN"}, std::pair{HUGE_VAL, "+Inf"}, std::pair{-HUGE_VAL, "-Inf"}}) {
    std::ostringstream out;
    Status st = invokeTool(http::DefaultClient(), gw.base_url() + "/mcp/v1/s", "echo", {{"x", value}}, out);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(
        st.error().text(),
        std::string(R"(calling tool: calling "tools/call": marshaling call parameters: json: unsupported value: )") +
            name);
    EXPECT_EQ(out.str(), "");
  }
  // Each session was opened and closed, and no call went out.
  EXPECT_TRUE(gw.CallBodies().empty());
  auto methods = gw.McpMethods("s");
  // One DELETE for each of the three values. invokeTool returns early on this error without
  // calling Close, so it is the session's destructor that sends them.
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "DELETE"), 3);
}

TEST(InvokeTool, UnreachableServer) {
  std::ostringstream out;
  Status st = invokeTool(http::DefaultClient(), "http://127.0.0.1:1/mcp", "echo", {}, out);
  ASSERT_FALSE(st.ok());
  // Only the start of the message is compared; the cause that follows is left open.
  EXPECT_EQ(st.error().text().rfind(R"(connecting to MCP server: calling "initialize": )", 0), 0u) << st.error().text();
  EXPECT_EQ(out.str(), "");
}

// A server of the stateless revision alone that answers the handshake with its own version;
// results only it keeps (structured content) reach the output.
TEST(InvokeTool, StatelessResults) {
  auto reply = [](std::string_view body) {
    return testing::Reply::Http(200, "OK", {"Content-Type: application/json"}, body);
  };
  // Holds a reference to reply, so reply has to be declared before the gateway and outlive it.
  auto intercept = [&reply](const testing::RecordedRequest& r) -> std::optional<testing::Reply> {
    if (r.target != "/mcp/v1/m") return std::nullopt;
    if (r.body.find(R"("method":"initialize")") != std::string::npos) {
      return reply(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2026-07-28","capabilities":{},)"
                   R"("serverInfo":{"name":"m","version":"1"}}})");
    }
    // Both results have an empty content list because structured content is used only when there
    // is no text item to show.
    std::string result = r.body.find(R"("name":"failing")") != std::string::npos
                             ? R"({"isError":true,"content":[],"structuredContent":{"why":"a <b>","code":7}})"
                             : R"({"content":[],"structuredContent":{"k":[1]}})";
    return reply(R"({"jsonrpc":"2.0","id":2,"result":)" + result + "}");
  };
  FakeGateway gw({{.name = "m"}}, {}, intercept);
  struct Case {
    const char* tool;
    std::string out, error;
  };
  // The error carries the content as compact JSON with sorted members, "code" before "why", and
  // keeps "<" as it is. The successful result is indented like a JSON text item.
  for (const Case& c : {Case{"failing", "", R"(tool error: {"code":7,"why":"a <b>"})"},
                        Case{"data", "{\n  \"k\": [\n    1\n  ]\n}\n", ""}}) {
    std::ostringstream out;
    Status st = invokeTool(http::DefaultClient(), gw.base_url() + "/mcp/v1/m", c.tool, {}, out);
    EXPECT_EQ(st.ok() ? "" : st.error().text(), c.error) << c.tool;
    EXPECT_EQ(out.str(), c.out) << c.tool;
  }
}

}  // namespace
}  // namespace zorv::app
