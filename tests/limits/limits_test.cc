// zorv against peers that push it to its limits: every such run ends in a clear error or a normal
// result, never a crash, and what a server answered reaches standard output on time.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "limits/child.h"
#include "limits/peers.h"
#include "support/devgateway/devgateway.h"
#include "support/spawn/spawn.h"

namespace zorv::limits {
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
  EXPECT_EQ(help.err,
            "warning: could not list tools for \"m\": parsing input schema for deep: json: cannot unmarshal "
            "number into field schemaProp." +
                path + ".enum of type string\n");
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

// A few hundred MiB of address space: enough for any ordinary run, far too little for what the
// peers below send.
constexpr const char* kSmallMemory = "ulimit -v 262144";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr std::size_t kMiB = 1 << 20;

// A gzip member holding `size` zero bytes (a thousandth of that on the wire).
std::string GzipZeros(std::size_t size) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(kMiB, '\0');
  std::string out;
  char buf[65536];
  for (std::size_t done = 0; done < size; done += kMiB) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(zeros.size());
    const int flush = done + kMiB >= size ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return out;
}

// A head, then `piece` written `times` times.
Reply Repeated(std::string head, std::string piece, std::size_t times) {
  Reply r = Reply::Raw(std::move(head));
  r.pieces.push_back({std::move(piece), std::chrono::milliseconds(0), times});
  return r;
}

// A chunked body that goes on for a terabyte: `prefix`, then chunks of `fill`.
Reply Endless(const std::string& contentType, const std::string& prefix, char fill) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                     "\r\nMcp-Session-Id: s1\r\nTransfer-Encoding: chunked\r\n\r\n";
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", prefix.size());
  head += size + prefix + "\r\n";
  return Repeated(std::move(head), "100000\r\n" + std::string(kMiB, fill) + "\r\n", kMiB);
}

// Answers that grow without bound end as the usual errors, with nothing half-written: the run
// stops with its error line and status 1, or, for the tool listing, warns and goes on.
TEST(SmallMemory, AnswersThatDoNotFitEndAsErrors) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  const std::string bomb = GzipZeros(64 * kMiB);
  struct Case {
    const char* name;
    std::function<std::optional<Reply>(const RecordedRequest&)> replace;
    std::vector<std::string> args;
    int status;
    std::string err;     // "<base>" stands for the gateway's URL
    std::string outHas;  // empty: nothing on standard output
  };
  const Case cases[] = {
      {"a gzip bomb in the listing",
       [&](const RecordedRequest& r) -> std::optional<Reply> {
         if (r.target.find("ListMCPServers") == std::string::npos) return std::nullopt;
         return Repeated(
             "HTTP/1.1 200 OK\r\nContent-Type: application/proto\r\nContent-Encoding: gzip\r\n"
             "Content-Length: " +
                 std::to_string(16 * bomb.size()) + "\r\n\r\n",
             bomb, 16);
       },
       {"--help"},
       1,
       "error: could not reach gateway at <base>: listing MCP servers: unavailable: out of memory\n",
       ""},
      {"a 1 GiB error body for the listing",
       [&](const RecordedRequest& r) -> std::optional<Reply> {
         if (r.target.find("ListMCPServers") == std::string::npos) return std::nullopt;
         return Repeated(
             "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
             "Content-Length: " +
                 std::to_string(1024 * kMiB) + "\r\n\r\n",
             std::string(kMiB, ' '), 1024);
       },
       {"--help"},
       1,
       "error: could not reach gateway at <base>: listing MCP servers: unavailable: out of memory\n",
       ""},
      {"an endless tools/list answer",
       [&](const RecordedRequest& r) -> std::optional<Reply> {
         if (MethodOf(r.body) != "tools/list") return std::nullopt;
         return Endless("application/json", R"({"jsonrpc":"2.0","id":2,"result":{"tools":[)", ' ');
       },
       {"m", "--help"},
       0,
       "warning: could not list tools for \"m\": listing tools: calling \"tools/list\": out of memory\n",
       "URL: <base>/mcp"},
      {"an endless event-stream line in the call's answer",
       [&](const RecordedRequest& r) -> std::optional<Reply> {
         if (MethodOf(r.body) != "tools/call") return std::nullopt;
         return Endless("text/event-stream", "data: ", 'x');
       },
       {"m", "t"},
       1,
       "Error: calling tool: calling \"tools/call\": out of memory\n",
       ""},
  };
  for (const Case& c : cases) {
    Script script;
    script.toolsList = R"({"tools":[{"name":"t","inputSchema":{"type":"object"}}]})";
    script.replace = c.replace;
    ScriptedPeers peers(script);
    auto expand = [&](std::string text) {
      for (auto at = text.find("<base>"); at != std::string::npos; at = text.find("<base>"))
        text.replace(at, 6, peers.BaseUrl());
      return text;
    };
    Outcome o = RunZorv(kSmallMemory, c.args, peers.Env(), seconds(120));
    EXPECT_EQ(o.status, c.status) << c.name << ": signal " << o.signal << "\n" << o.err;
    EXPECT_EQ(o.err, expand(c.err)) << c.name;
    if (c.outHas.empty()) {
      EXPECT_EQ(o.out, "") << c.name;
    } else {
      EXPECT_NE(o.out.find(expand(c.outHas)), std::string::npos) << c.name << "\n" << o.out;
    }
  }
}

// A server's request on the call's event stream (a ping) is answered on a thread of its own. When
// no thread can be had (here: each thread would want a 1 GiB stack in 256 MiB of address space),
// the call fails with its error line rather than the process aborting.
TEST(NoThreads, AServerRequestThatCannotBeAnsweredFailsTheCall) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  Script script;
  script.toolsList = R"({"tools":[{"name":"t","inputSchema":{"type":"object"}}]})";
  script.replace = [](const RecordedRequest& r) -> std::optional<Reply> {
    if (MethodOf(r.body) != "tools/call") return std::nullopt;
    const std::string events =
        "data: {\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"content\":[]}}\n\n";
    return Reply::Http(200, "OK", {"Content-Type: text/event-stream", "Mcp-Session-Id: s1"}, events);
  };
  ScriptedPeers peers(script);
  Outcome o = RunZorv("ulimit -s 1048576 && ulimit -v 262144", {"m", "t"}, peers.Env(), seconds(60));
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err,
            "Error: calling tool: calling \"tools/call\": sending \"tools/call\": answering \"ping\": "
            "Resource temporarily unavailable\n");
  EXPECT_EQ(o.out, "");
}

// A server page pads every tool's name to the longest one: a listing with one very long name
// makes a page hundreds of times its size. The page is written as it is made, so the run's memory
// grows with the listing, not with the page.
TEST(Memory, HelpPaddedToOneLongNameIsNeverHeldWhole) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's own memory hides the run's";
  constexpr std::size_t kTools = 4000, kLongName = 32 * 1024;
  // The tools of the listing, the first named by `first`.
  auto listing = [&](const std::string& first) {
    std::string tools = R"({"tools":[)";
    for (std::size_t i = 0; i < kTools; ++i) {
      tools += i == 0 ? "" : ",";
      tools += R"({"name":")" + (i == 0 ? first : std::string("t").append(std::to_string(i))) +
               R"(","inputSchema":{"type":"object"}})";
    }
    return tools + "]}";
  };
  struct Measured {
    Outcome outcome;
    std::size_t pageBytes = 0;
  };
  // The page goes to `wc -c`; the status and the page's size come back on standard error.
  auto measure = [](const std::string& tools) {
    Script script;
    script.toolsList = tools;
    ScriptedPeers peers(script);
    Measured m;
    m.outcome = RunZorv(R"({ "$0" "$@"; echo "status $?" >&2; } | { wc -c >&2; }; exit)", {"m", "--help"}, peers.Env(),
                        seconds(120));
    unsigned long long bytes = 0;
    int status = -1;
    if (std::sscanf(m.outcome.err.c_str(), "status %d %llu", &status, &bytes) == 2) m.pageBytes = bytes;
    m.outcome.status = status;
    return m;
  };

  const Measured ordinary = measure(listing("t0"));
  const std::string amplifying = listing(std::string(kLongName, 'x'));
  const Measured padded = measure(amplifying);
  EXPECT_EQ(ordinary.outcome.status, 0) << ordinary.outcome.err;
  EXPECT_EQ(padded.outcome.status, 0) << padded.outcome.err;
  // Every tool's line is padded to the long name rather than to the least width, 11.
  EXPECT_EQ(padded.pageBytes, ordinary.pageBytes + kTools * (kLongName - 11));
  EXPECT_GT(padded.pageBytes, 100 * amplifying.size());
  EXPECT_LT(padded.outcome.peak_rss_kib,
            ordinary.outcome.peak_rss_kib + static_cast<long>(4 * amplifying.size() / 1024))
      << "ordinary run " << ordinary.outcome.peak_rss_kib << " KiB, listing " << amplifying.size() / 1024 << " KiB";
}

// The refusal of the handshake that a server of the stateless revision gives; other requests get
// the scripted answers.
std::optional<Reply> StatelessOnly(const RecordedRequest& r) {
  if (MethodOf(r.body) != "initialize") return std::nullopt;
  return Reply::Http(400, "Bad Request", {"Content-Type: application/json"},
                     R"({"jsonrpc":"2.0","id":1,"error":{"code":-32022,"message":"no",)"
                     R"("data":{"supported":["2026-07-28"]}}})");
}

// A tool "t" whose input schema nests `depth` properties "a" one in another, the innermost holding
// properties "p0" ... "p<count-1>"; each of those sends header "H<i>" when `annotated`, and the
// last one's header is `lastHeader` when given.
std::string AnnotatedListing(std::size_t depth, std::size_t count, bool annotated, const std::string& lastHeader = "") {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) open += R"({"type":"object","properties":{"a":)", close += "}}";
  std::string bottom = R"({"type":"object","properties":{)";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = i + 1 == count && !lastHeader.empty() ? lastHeader : "H" + std::to_string(i);
    bottom += (i == 0 ? "\"p" : ",\"p") + std::to_string(i) + R"(":{"type":"string")" +
              (annotated ? R"(,"x-mcp-header":")" + header + "\"" : "") + "}";
  }
  bottom += "}}";
  return R"({"tools":[{"name":"t","description":"T.","inputSchema":)" + open + bottom + close + "}]}";
}

// Annotations of nested properties are checked but never sent, so they are not kept: the 4000
// levels above each of them cost nothing per annotation, in a listing for help or for completion.
TEST(Memory, NestedAnnotationsCostNoCopiesOfTheirPath) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's own memory hides the run's";
  constexpr std::size_t kDepth = 4000, kProperties = 10'000;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"m"}, {"__complete", "m", ""}}) {
    SCOPED_TRACE(args.size() == 1 ? "help" : "completion");
    auto run = [&](const std::string& listing) {
      Script script;
      script.toolsList = listing;
      script.replace = StatelessOnly;
      ScriptedPeers peers(script);
      return RunZorv("", args, peers.Env(), seconds(120));
    };
    const std::string annotated = AnnotatedListing(kDepth, kProperties, true);
    const Outcome plain = run(AnnotatedListing(kDepth, kProperties, false)), checked = run(annotated);
    for (const Outcome* o : {&plain, &checked}) {
      EXPECT_EQ(o->status, 0) << o->err;
      EXPECT_EQ(o->err.find("warning"), std::string::npos) << o->err;
      EXPECT_NE(o->out.find(args.size() == 1 ? "  t           T." : "t\tT."), std::string::npos) << o->out;
    }
    EXPECT_LT(checked.peak_rss_kib, plain.peak_rss_kib + static_cast<long>(8 * annotated.size() / 1024))
        << "without annotations " << plain.peak_rss_kib << " KiB, listing " << annotated.size() / 1024 << " KiB";
  }
}

// Header names are compared for repeats without regard to case, among any number of annotations,
// in time linear in their number: 10^5 of them pass well within a CPU limit that comparing every
// pair would exceed many times over, and a repeat at the end is still found.
TEST(Work, ManyAnnotationsAreComparedOnce) {
  constexpr std::size_t kProperties = 100'000;
  for (const std::string last : {"", "h0"}) {
    Script script;
    script.toolsList = AnnotatedListing(0, kProperties, true, last);
    script.replace = StatelessOnly;
    ScriptedPeers peers(script);
    const Outcome o = RunZorv("ulimit -t 10", {"m"}, peers.Env(), seconds(120));
    EXPECT_EQ(o.status, 0) << "signal " << o.signal << ": " << o.err;
    EXPECT_EQ(o.err, last.empty() ? ""
                                  : "warning: leaving out tool \"t\" of \"m\": x-mcp-header of property \"p" +
                                        std::to_string(kProperties - 1) + "\": \"h0\" is used twice\n");
  }
}

// Ctrl-C or SIGTERM while the listing or the call waits for its answer: after the handshake the
// session's DELETE still reaches the server; in the stateless revision the connection just ends.
// Either way zorv then ends as the signal ends a program, without an error line.
TEST(Interrupt, AnExchangeStoppedByASignalClosesItsSession) {
  struct Case {
    std::string stalled;  // the method whose answer never comes
    bool stateless;
    int deletes;  // after the handshake: the listing's session, then the call's
  };
  const Case cases[] = {
      {"tools/list", false, 1},
      {"tools/list", true, 0},
      {"tools/call", false, 2},
      {"tools/call", true, 0},
  };
  for (const Case& c : cases) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(c.stalled + (c.stateless ? " stateless " : " handshake ") + strsignal(signal));
      auto waiting = std::make_shared<std::atomic<bool>>(false);
      Script script;
      script.toolsList = R"({"tools":[{"name":"t","inputSchema":{"type":"object"}}]})";
      script.replace = [waiting, c](const RecordedRequest& r) -> std::optional<Reply> {
        const std::string method = MethodOf(r.body);
        if (c.stateless && method == "initialize") {
          return Reply::Http(400, "Bad Request", {"Content-Type: application/json"},
                             R"({"jsonrpc":"2.0","id":1,"error":{"code":-32022,"message":"no",)"
                             R"("data":{"supported":["2026-07-28"]}}})");
        }
        if (method != c.stalled) return std::nullopt;
        *waiting = true;
        Reply never;  // the answer that never comes
        never.pieces.push_back({"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n", std::chrono::hours(1)});
        return never;
      };
      ScriptedPeers peers(script);
      Child child("", ZORV_BINARY, {"m", "t"}, peers.Env());
      for (int i = 0; i < 3000 && !*waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(*waiting) << child.err();
      const auto sent = std::chrono::steady_clock::now();
      child.Signal(signal);
      Outcome o = child.Wait(seconds(30));
      EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(5));
      EXPECT_EQ(o.signal, signal) << o.err;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(o.out, "");
      int deletes = 0;
      for (const auto& r : peers.server().requests()) deletes += r.method == "DELETE";
      EXPECT_EQ(deletes, c.deletes);
    }
  }
}

// The same against the MCP SDK's own server: the call it is working on is stopped, and the
// server hears that the session is over.
TEST(Interrupt, ACallToTheSDKsServerEndsItsSession) {
  auto gw = testing::DevGateway::Start(R"({"requestLog": "requests.jsonl", "servers": [
      {"name": "kitchen", "serve": {"tools": "kitchen", "response": "sse"}}]})");
  ASSERT_TRUE(gw.ok()) << gw.error().text();
  testsupport::EnvironmentChanges env{{"TALU_ENDPOINT", (*gw)->base_url()}};
  testsupport::WithoutTokenOrProxies(env);
  auto logged = [&](const std::string& needle) {
    std::vector<std::string> found;
    for (const auto& line : (*gw)->Lines("requests.jsonl"))
      if (line.find(needle) != std::string::npos) found.push_back(line);
    return found;
  };
  Child child("", ZORV_BINARY, {"kitchen", "slow", "--delay-ms", "600000", "--notices", "0"}, env);
  for (int i = 0; i < 3000 && logged(R"(\"method\":\"tools/call\")").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(logged(R"(\"method\":\"tools/call\")").empty()) << child.err();
  child.Signal(SIGINT);
  Outcome o = child.Wait(seconds(30));
  EXPECT_EQ(o.signal, SIGINT) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "");
  // The listing's session and the call's.
  const auto deletes = logged(R"("method":"DELETE")");
  ASSERT_EQ(deletes.size(), 2u) << (*gw)->Stderr();
  EXPECT_NE(deletes[1].find(R"("status":200)"), std::string::npos) << deletes[1];
}

// Ctrl-C while a tool runs as a task, in either era: the server hears tasks/cancel for that task
// before zorv ends by the signal.
TEST(Interrupt, ATaskIsCancelledOnTheServer) {
  auto gw = testing::DevGateway::Start(R"({"requestLog": "requests.jsonl", "servers": [
      {"name": "everything", "serve": {"tools": "everything"}},
      {"name": "tasks", "serve": {"tools": "tasks", "era": "stateless"}}]})");
  ASSERT_TRUE(gw.ok()) << gw.error().text();
  testsupport::EnvironmentChanges env{{"TALU_ENDPOINT", (*gw)->base_url()}};
  testsupport::WithoutTokenOrProxies(env);
  auto logged = [&](const std::string& needle) {
    std::vector<std::string> found;
    for (const auto& line : (*gw)->Lines("requests.jsonl"))
      if (line.find(needle) != std::string::npos) found.push_back(line);
    return found;
  };
  const std::vector<std::vector<std::string>> calls = {{"everything", "simulate-research-query", "--topic", "x"},
                                                       {"tasks", "research", "--topic", "x", "--steps", "1000"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args[0]);
    const std::string path = "\"path\":\"/mcp/v1/" + args[0] + "\"";
    auto polled = [&] {
      std::size_t n = 0;
      for (const auto& line : logged(R"(\"method\":\"tasks/get\")")) n += line.find(path) != std::string::npos;
      return n;
    };
    Child child("", ZORV_BINARY, args, env);
    for (int i = 0; i < 3000 && polled() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(polled(), 0u) << child.err();
    child.Signal(SIGINT);
    Outcome o = child.Wait(seconds(30));
    EXPECT_EQ(o.signal, SIGINT) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    std::size_t cancels = 0;
    for (const auto& line : logged(R"(\"method\":\"tasks/cancel\")")) {
      if (line.find(path) == std::string::npos) continue;
      ++cancels;
      EXPECT_NE(line.find(R"("status":200)"), std::string::npos) << line;
    }
    EXPECT_EQ(cancels, 1u);
  }
}

// Ctrl-C while a large result goes out to a slow reader: writing stops at the signal and zorv ends
// by it, instead of holding on until the reader has taken all of the result.
TEST(Interrupt, WritingALargeResultStopsAtTheSignal) {
  constexpr std::size_t kSize = 32 << 20, kBeforeSignal = 4 << 20;
  struct Case {
    const char* name;
    std::string text;
  };
  std::string array = "[";
  for (std::size_t i = 0; i < kSize / 2; ++i) array += "1,";
  array.back() = ']';
  const Case cases[] = {
      {"plain text", std::string(kSize, 'x')},
      {"JSON, indented as it goes out", std::move(array)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.toolsList = R"({"tools":[{"name":"t","inputSchema":{"type":"object"}}]})";
    script.callResult = R"({"content":[{"type":"text","text":")" + c.text + R"("}]})";
    ScriptedPeers peers(script);
    Child child("", ZORV_BINARY, {"m", "t"}, peers.Env());
    // About 3 MB/s: all of the result would take ten seconds and more.
    child.ReadSlowly(std::chrono::milliseconds(20));
    ASSERT_TRUE(child.ReadUntil([&](const std::string& out) { return out.size() >= kBeforeSignal; }, seconds(120)))
        << child.err();
    const std::size_t read = child.out().size();
    const auto sent = std::chrono::steady_clock::now();
    child.Signal(SIGINT);
    Outcome o = child.Wait(seconds(60));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(8));
    EXPECT_EQ(o.signal, SIGINT) << o.err;
    EXPECT_EQ(o.err, "");
    // What was under way at the signal: the pipe's contents and a piece of output or two.
    EXPECT_LT(o.out.size(), read + (1 << 20));
    int deletes = 0;
    for (const auto& r : peers.server().requests()) deletes += r.method == "DELETE";
    EXPECT_EQ(deletes, 2);
  }
}

}  // namespace
}  // namespace zorv::limits
