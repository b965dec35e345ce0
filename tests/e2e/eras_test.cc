// zorv against servers of both MCP eras, built with the TypeScript SDK: 1.x (the handshake), 2.x
// modern-only (the stateless revision 2026-07-28 alone) and 2.x dual-era. What a user sees must
// not depend on the era, and what zorv sends a server of the handshake's era must not change by a
// byte for it; the gateway's request log shows what reached each server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/devgateway/gateway_suite.h"

namespace zorv::e2e {
namespace {

constexpr const char* kConfig = R"({"requestLog": "requests.jsonl", "servers": [
  {"name": "modern", "serve": {"tools": "rounds", "era": "stateless", "response": "json"}},
  {"name": "modern-sse", "serve": {"tools": "rounds", "era": "stateless", "response": "sse"}},
  {"name": "paged", "serve": {"tools": "rounds", "era": "stateless", "pageSize": 2}},
  {"name": "annotated", "serve": {"tools": "static", "era": "stateless", "definitions": [
    {"name": "good", "inputSchema": {"type": "object", "properties": {"r": {"type": "string", "x-mcp-header": "R"}}}},
    {"name": "bad_header", "inputSchema": {"type": "object",
      "properties": {"ratio": {"type": "number", "x-mcp-header": "Ratio"}}}}]}},
  {"name": "dual", "serve": {"tools": "rounds", "era": "dual", "response": "sse"}},
  {"name": "dual-static", "serve": {"tools": "static", "era": "dual", "response": "json", "definitions": [
    {"name": "echo", "inputSchema": {"type": "object", "properties": {"word": {"type": "string"}}}}]}},
  {"name": "legacy", "serve": {"tools": "static", "session": "stateful", "response": "json", "definitions": [
    {"name": "echo", "inputSchema": {"type": "object", "properties": {"word": {"type": "string"}}}}]}},
  {"name": "schemas", "serve": {"tools": "static", "era": "stateless", "response": "json", "definitions": [)"
                                R"(REGISTER]}},
  {"name": "legacy-schemas", "serve": {"tools": "static", "session": "stateful", "response": "json", "definitions": [)"
                                R"(REGISTER]}}
]})";

// A tool of the shapes that servers of the stateless revision use everywhere (zod's nullable,
// pydantic's $defs): served by both eras' servers above in place of REGISTER.
constexpr const char* kRegister = R"({"name": "register", "inputSchema": {"type": "object",
  "$defs": {"Owner": {"type": "object", "properties": {"name": {"type": "string"}}}},
  "properties": {
    "note": {"type": ["string", "null"], "description": "A note"},
    "owner": {"$ref": "#/$defs/Owner", "description": "Who owns them"},
    "meta": {"type": "object"},
    "entities": {"type": "array", "items": {"type": "object"}},
    "ids": {"type": "array", "items": {"type": "integer"}}},
  "required": ["entities"]}})";

class Eras : public GatewaySuite<Eras> {
 public:
  static std::string Config() {
    std::string config = kConfig;
    for (std::size_t at; (at = config.find("REGISTER")) != std::string::npos;) config.replace(at, 8, kRegister);
    return config;
  }

 protected:
  // The requests to one server's MCP endpoint since the test began, one JSON line each.
  std::vector<std::string> RequestsTo(const std::string& server) const {
    return RequestsContaining("\"path\":\"/mcp/v1/" + server + "\"");
  }
  static bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }
};

constexpr char kEchoed[] =
    "{\n  \"count\": 3,\n  \"loud\": true,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"text\": \"hi\"\n}\n";

TEST_F(Eras, ModernOnlyServersWorkAsAnyOther) {
  for (std::string server : {"modern", "modern-sse"}) {
    SCOPED_TRACE(server);
    auto help = Run({server});
    EXPECT_EQ(help.status, 0);
    for (const char* tool : {"\n  ask ", "\n  confirm ", "\n  echo ", "\n  fail ", "\n  route ", "\n  structured "}) {
      EXPECT_TRUE(Has(help.out, tool)) << tool << help.out;
    }
    EXPECT_EQ(help.err, "");

    auto flags = Run({server, "echo", "--help"});
    EXPECT_EQ(flags.status, 0);
    EXPECT_TRUE(Has(flags.out, "      --count int")) << flags.out;
    EXPECT_TRUE(Has(flags.out, "      --tags strings")) << flags.out;

    auto r = Run({server, "echo", "--text", "hi", "--count", "3", "--loud", "--tags", "a,b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kEchoed);
    EXPECT_EQ(r.err, "");
    // The listing pays one refused handshake; the call goes straight to the stateless revision.
    auto requests = RequestsTo(server);
    ASSERT_EQ(requests.size(), 7u);  // (help, flags, the call) x (initialize, tools/list), and the call
    EXPECT_TRUE(Has(requests[4], R"(\"method\":\"initialize\")")) << requests[4];
    EXPECT_TRUE(Has(requests[4], R"("status":400)")) << requests[4];
    EXPECT_TRUE(Has(requests[5], R"("mcp-method":"tools/list")")) << requests[5];
    EXPECT_TRUE(Has(requests[6], R"("mcp-method":"tools/call")")) << requests[6];
    EXPECT_TRUE(Has(requests[6], R"("mcp-name":"echo")")) << requests[6];
    EXPECT_TRUE(Has(requests[6], R"("mcp-protocol-version":"2026-07-28")")) << requests[6];
    EXPECT_FALSE(Has(requests[6], "mcp-session-id")) << requests[6];
    for (const auto& line : requests) EXPECT_TRUE(Has(line, R"("method":"POST")")) << line;  // no GET, no DELETE
  }
}

TEST_F(Eras, WhatTheStatelessRevisionAdds) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string error;  // the line after the listing's warning
  };
  const Case cases[] = {
      {{"route", "--region", "eu-west", "--query", "q"},
       0,
       "{\n  \"arguments\": {\n    \"query\": \"q\",\n    \"region\": \"eu-west\"\n  },\n  \"header\": "
       "\"eu-west\"\n}\n",
       ""},
      {{"route", "--region", "zürich"},
       0,
       "{\n  \"arguments\": {\n    \"region\": \"zürich\"\n  },\n  \"header\": \"=?base64?esO8cmljaA==?=\"\n}\n",
       ""},
      {{"confirm"}, 0, "confirmed after round-2\n", ""},
      {{"structured"}, 0, "{\n  \"a\": [\n    \"x\",\n    \"y\"\n  ],\n  \"b\": 1\n}\n", ""},
      {{"fail"}, 1, "", "Error: tool error: it failed\n"},
      {{"ask"},
       1,
       "",
       R"(Error: calling tool: calling "tools/call": Cannot request input 'name' (elicitation/create): the request's )"
       R"(client capabilities do not declare the required capability (the tool needs client capabilities this client )"
       R"(does not offer: elicitation); run zorv at a terminal to answer it)"
       "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"modern"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Run(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.error) << c.args[0];
  }
  // A tool whose header annotation breaks the revision's rules is left out, with a warning; the
  // other one mirrors its argument.
  auto annotated = Run({"annotated"});
  EXPECT_EQ(annotated.status, 0);
  EXPECT_TRUE(Has(annotated.out, "\n  good ")) << annotated.out;
  EXPECT_FALSE(Has(annotated.out, "bad_header")) << annotated.out;
  EXPECT_EQ(annotated.err,
            R"(warning: leaving out tool "bad_header" of "annotated": x-mcp-header of property "ratio": the )"
            R"(property's type is not string, integer or boolean)"
            "\n");
  auto good = Run({"annotated", "good", "--r", "x y"});
  EXPECT_EQ(good.status, 0) << good.err;
  auto calls = RequestsTo("annotated");
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(Has(calls.back(), R"("mcp-param-r":"x y")")) << calls.back();
  // Every page of a paged listing.
  auto paged = Run({"paged"});
  EXPECT_EQ(paged.status, 0);
  EXPECT_TRUE(Has(paged.out, "\n  structured ")) << paged.out;
  EXPECT_EQ(RequestsTo("paged").size(), 4u);  // the refused handshake and three pages of two tools
}

// A dual-era server is spoken to in the handshake's era, and shows the same output.
TEST_F(Eras, DualEraServersKeepTheHandshake) {
  auto r = Run({"dual", "echo", "--text", "hi", "--count", "3", "--loud", "--tags", "a,b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kEchoed);
  EXPECT_EQ(r.err, "");  // the annotations are the stateless revision's concern
  r = Run({"dual", "confirm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "confirmed after round-2\n");
  for (const auto& line : RequestsTo("dual")) {
    EXPECT_FALSE(Has(line, "mcp-method")) << line;
    EXPECT_FALSE(Has(line, "_meta")) << line;
  }
}

// The handshake era's exchange, byte for byte, at an SDK 1.x server and at a dual-era SDK 2.x one.
TEST_F(Eras, HandshakeTranscriptIsUnchanged) {
  for (std::string server : {"legacy", "dual-static"}) {
    SCOPED_TRACE(server);
    auto r = Run({server, "echo", "--word", "<hi>"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"word\": \"\\u003chi\\u003e\"\n}\n");
    auto requests = RequestsTo(server);
    ASSERT_EQ(requests.size(), 8u);
    const std::string init =
        R"("body":"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":)"
        R"(\"zorv\",\"version\":\"0.1.0\"},\"protocolVersion\":\"2025-06-18\",\"capabilities\":{\"roots\":)"
        R"({\"listChanged\":true}}}}")";
    const std::string initialized =
        R"("body":"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\",\"params\":{}}")";
    const std::string list = R"("body":"{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\",\"params\":{}}")";
    const std::string call =
        R"("body":"{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"echo\",)"
        R"(\"arguments\":{\"word\":\"<hi>\"}}}")";
    const std::string bodies[] = {init, initialized, list, "DELETE", init, initialized, call, "DELETE"};
    for (size_t i = 0; i < 8; ++i) {
      const auto& line = requests[i];
      if (bodies[i] == "DELETE") {
        EXPECT_TRUE(Has(line, R"("method":"DELETE")")) << line;
      } else {
        EXPECT_TRUE(Has(line, bodies[i])) << line;
        EXPECT_TRUE(Has(line, R"("content-type":"application/json")")) << line;
        EXPECT_TRUE(Has(line, R"("accept":"application/json, text/event-stream")")) << line;
      }
      EXPECT_EQ(Has(line, R"("mcp-protocol-version":"2025-06-18")"), i % 4 != 0) << line;
      EXPECT_FALSE(Has(line, "mcp-method")) << line;
      EXPECT_FALSE(Has(line, "mcp-name")) << line;
    }
  }
}

// JSON Schema 2020-12 from a server of the stateless revision: a nullable type, a $ref into $defs,
// an object and an array of objects list, show in help and are sent as JSON; bad JSON fails before
// anything is sent. The same schema from a server of the handshake's era fails as it always has.
TEST_F(Eras, StatelessServersSchemasAsJSONSchema2020) {
  auto help = Run({"schemas", "register", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  for (const char* line : {"      --entities json   entities value (required)\n",
                           "      --ids ints        ids value (comma-separated or repeated flag)\n",
                           "      --meta json       meta value\n", "      --note string     A note\n",
                           "      --owner json      Who owns them\n"}) {
    EXPECT_TRUE(Has(help.out, line)) << line << help.out;
  }

  auto r = Run({"schemas", "register", "--note", "hi", "--owner", R"({"name": "o"})", "--meta", "{}", "--entities",
                R"([{"name":"a"},{"name":"b"}])", "--ids", "1,2", "--ids", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\n  \"entities\": [\n    {\n      \"name\": \"a\"\n    },\n    {\n      \"name\": \"b\"\n    }\n  ],\n"
            "  \"ids\": [\n    1,\n    2,\n    3\n  ],\n  \"meta\": {},\n  \"note\": \"hi\",\n  \"owner\": {\n"
            "    \"name\": \"o\"\n  }\n}\n");
  auto calls = RequestsContaining("tools/call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Has(calls[0], R"(\"entities\":[{\"name\":\"a\"},{\"name\":\"b\"}])")) << calls[0];
  EXPECT_TRUE(Has(calls[0], R"(\"ids\":[1,2,3])")) << calls[0];

  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--entities", "[{"}, {"--entities", "{}"}, {"--entities", "[]", "--owner", "o"}}) {
    std::vector<std::string> args{"schemas", "register"};
    args.insert(args.end(), bad.begin(), bad.end());
    auto failed = Run(args);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.starts_with("Error: invalid argument \"" + bad.back() + "\" for \"--" +
                                       bad[bad.size() - 2].substr(2) + "\" flag: "))
        << failed.err;
  }
  EXPECT_EQ(RequestsContaining("tools/call").size(), 1u);  // nothing more was sent

  auto legacy = Run({"legacy-schemas"});
  EXPECT_EQ(legacy.status, 0);
  EXPECT_FALSE(Has(legacy.out, "register")) << legacy.out;
  EXPECT_EQ(legacy.err,
            "warning: could not list tools for \"legacy-schemas\": parsing input schema for register: json: cannot "
            "unmarshal array into field schemaProp.properties.type of type string\n");
}

}  // namespace
}  // namespace zorv::e2e
