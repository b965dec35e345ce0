// zorv against peers that push it to its limits: every such run ends in a clear error or a normal
// result, never a crash, and what a server answered reaches standard output on time.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "hostile/child.h"
#include "hostile/peers.h"

namespace zorv::hostile {
namespace {

using std::chrono::seconds;
using testing::RecordedRequest;
using testing::Reply;

// The program's own code must work in the smallest main-thread stack any platform gives it.
constexpr const char* kSmallStack = "ulimit -s 256";

// Nesting that fills a tools/list message up to the JSON reader's limit of 10000 levels: the
// message, its result, the list, the tool, its schema, "properties" and the property itself hold
// the first seven.
constexpr std::size_t kItemsLevels = 10000 - 7;

// A tool "deep" whose property "p" (an array) nests `levels` items; `bottom` is the innermost.
std::string DeepListing(std::size_t levels, const std::string& bottom) {
  std::string open, close;
  for (std::size_t i = 0; i < levels; ++i) open += R"({"items":)", close += "}";
  return R"({"tools":[{"name":"deep","description":"Deep.","inputSchema":{"type":"object","properties":{"p":)"
         R"({"type":"array","description":"Nested.","items":)" +
         open.substr(9) + bottom + close + "}}}]}";
}

TEST(SmallStack, DeepSchemaAtTheReadersLimit) {
  Script script;
  script.toolsList = DeepListing(kItemsLevels, R"({"type":"string"})");
  script.callResult = R"({"content":[{"type":"text","text":"called"}]})";
  ScriptedPeers peers(script);

  Outcome help = RunZorv(kSmallStack, {"m", "deep", "--help"}, peers.Env());
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("--p strings   Nested. (comma-separated or repeated flag)"), std::string::npos) << help.out;

  Outcome call = RunZorv(kSmallStack, {"m", "deep", "--p", "a,b"}, peers.Env());
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(call.err, "");
  EXPECT_EQ(call.out, "called\n");
  bool sent = false;
  for (const RecordedRequest& r : peers.server().requests())
    sent |= MethodOf(r.body) == "tools/call" && r.body.find(R"("arguments":{"p":["a","b"]})") != std::string::npos;
  EXPECT_TRUE(sent);
}

TEST(SmallStack, DeepSchemaMismatchAtTheBottom) {
  Script script;
  // The enum's list is the last level the reader accepts.
  script.toolsList = DeepListing(kItemsLevels - 1, R"({"enum":[1]})");
  ScriptedPeers peers(script);

  Outcome help = RunZorv(kSmallStack, {"m", "--help"}, peers.Env());
  std::string path = "properties";
  for (std::size_t i = 0; i < kItemsLevels - 1; ++i) path += ".items";
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "warning: could not list tools for \"m\": parsing input schema for deep: json: cannot unmarshal "
                      "number into field schemaProp." + path + ".enum of type string\n");
  EXPECT_NE(help.out.find("URL: " + peers.server().Url("/mcp")), std::string::npos) << help.out;
}

// The result is on standard output as soon as it has arrived, even while the server holds the
// closing DELETE without answer.
TEST(Close, OutputComesBeforeTheClosingDelete) {
  Script script;
  script.toolsList = R"({"tools":[{"name":"t","inputSchema":{"type":"object"}}]})";
  script.callResult = R"({"content":[{"type":"text","text":"{\"b\":1,\"a\":[]}"},{"type":"text","text":"done"}]})";
  // The listing's session closes normally; the call's DELETE is never answered.
  auto deletes = std::make_shared<std::atomic<int>>(0);
  script.replace = [deletes](const RecordedRequest& r) -> std::optional<Reply> {
    if (r.method != "DELETE" || ++*deletes < 2) return std::nullopt;
    Reply never;
    never.pieces.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", std::chrono::hours(1)});
    return never;
  };
  ScriptedPeers peers(script);

  Child child("", ZORV_BINARY, {"m", "t"}, peers.Env());
  const std::string want = "{\n  \"a\": [],\n  \"b\": 1\n}\ndone\n";
  EXPECT_TRUE(child.ReadUntil([&](const std::string& out) { return out.size() >= want.size(); }, seconds(30)))
      << child.out() << child.err();
  EXPECT_EQ(child.out(), want);
  // The call's DELETE arrives after the output; zorv still waits for its answer.
  for (auto until = std::chrono::steady_clock::now() + seconds(30);
       deletes->load() < 2 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(deletes->load(), 2);
  EXPECT_TRUE(child.running());
  child.Kill();
}

}  // namespace
}  // namespace zorv::hostile
