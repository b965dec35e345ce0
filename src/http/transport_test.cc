// The standard transport and Client::Do against a scripted loopback server.
#include <gtest/gtest.h>

#include <atomic>

#include "http/bearer.h"
#include "http/http.h"
#include "support/scripted/scripted_server.h"
#include "text/quote.h"

namespace zorv::http {
namespace {

using testing::ClosedPort;
using testing::RecordedRequest;
using testing::Reply;
using testing::ScriptedServer;
using namespace std::chrono_literals;

// Variables that steer proxy choice, unset around each test of the fixture so the machine's own
// settings cannot send loopback traffic elsewhere. REQUEST_METHOD belongs here because Go's proxy
// lookup ignores HTTP_PROXY while it is set, as under CGI.
const char* const kProxyVars[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY",   "https_proxy",
                                  "NO_PROXY",   "no_proxy",   "REQUEST_METHOD"};

// Holds one client per test, so requests within a test share whatever connections the transport
// keeps. A test that sets a proxy variable needs no cleanup of its own, since TearDown unsets the
// same list again.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kProxyVars) unsetenv(v);
  }
  void TearDown() override { SetUp(); }

  // Built with the fixture object, before SetUp clears the variables. ProxyTest sets HTTP_PROXY
  // later still and expects it to count, so the transport has to read the environment at request
  // time, not at construction.
  Client client_{StandardTransport()};
};

Reply Ok(std::string_view body = "hello") { return Reply::Http(200, "OK", {"Content-Type: text/plain"}, body); }

// Returns null when the error carries no TransportFailure, so check the result before
// dereferencing it. The pointer leads into the failure that Find returned; keep the error alive
// while using it.
const TransportFailure::Kind* KindOf(const Error& e) {
  auto* f = e.Find<TransportFailure>();
  return f != nullptr ? &f->kind : nullptr;
}

TEST_F(TransportTest, SendsOnlyTheCallersHeadersAndBody) {
  ScriptedServer server([](const RecordedRequest&) { return Ok(); });
  // The explicit length matters: the body starts with a NUL, which would end a plain C string at
  // once. Two control bytes and the six letters of "binary" make the 8 that Content-Length must
  // show below.
  Request req{"POST", server.Url("/rpc"), {}, std::string("\0\1binary", 8)};
  req.headers.Add("Content-Type", "application/proto");
  // libcurl drops a header given as a name, a colon and nothing more, so an empty value needs its
  // own handling in the transport to reach the peer.
  req.headers.Add("X-Empty", "");
  auto resp = client_.Do(req);
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  RecordedRequest got = server.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, "/rpc");
  EXPECT_EQ(got.body, req.body);
  EXPECT_EQ(got.Header("Content-Type"), "application/proto");
  EXPECT_TRUE(got.HasHeader("X-Empty"));
  EXPECT_EQ(got.Header("Content-Length"), "8");
  // curl's defaults would change what the peer sees.
  EXPECT_FALSE(got.HasHeader("Accept"));
  EXPECT_FALSE(got.HasHeader("Expect"));
  EXPECT_FALSE(got.HasHeader("Accept-Encoding"));
  EXPECT_FALSE(got.HasHeader("User-Agent"));

  // Runs on the same client as the POST, so a body or Content-Type left over from the first
  // request would show up here.
  Request del{"DELETE", server.Url("/mcp"), {}, ""};
  ASSERT_TRUE(client_.Do(del).ok());
  got = server.requests().at(1);
  EXPECT_EQ(got.method, "DELETE");
  EXPECT_EQ(got.body, "");
  EXPECT_FALSE(got.HasHeader("Content-Type"));
}

TEST_F(TransportTest, StatusLineKeepsTheServersReasonPhrase) {
  ScriptedServer server([](const RecordedRequest& r) {
    if (r.target == "/custom") return Reply::Http(404, "Nothing Here", {}, "");
    // No reason phrase and no blank after the code: the status line must come back as "503", with
    // no trailing blank and no standard text filled in.
    if (r.target == "/bare") return Reply::Raw("HTTP/1.1 503\r\nContent-Length: 0\r\n\r\n");
    if (r.target == "/switch") {
      return Reply::Raw(
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n\x81\x02hi");
    }
    // An interim answer comes before the final one in the same bytes. The final head repeats a
    // header in another case and pads its value, which the checks on order, lookup and trimming
    // below rely on.
    return Reply::Raw(
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nX-A: 1\r\nx-a:  2 \r\nContent-Length: 2\r\n\r\nok");
  });
  auto custom = client_.Do({"GET", server.Url("/custom"), {}, ""});
  ASSERT_TRUE(custom.ok());
  EXPECT_EQ(custom->status, 404);
  EXPECT_EQ(custom->status_line, "404 Nothing Here");
  auto bare = client_.Do({"GET", server.Url("/bare"), {}, ""});
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->status_line, "503");
  auto interim = client_.Do({"GET", server.Url("/interim"), {}, ""});
  ASSERT_TRUE(interim.ok());
  EXPECT_EQ(interim->status_line, "201 Created");
  EXPECT_EQ(interim->body, "ok");
  // X-A, x-a and Content-Length make three: repeated names are kept as separate entries, and
  // nothing is added from the interim head.
  ASSERT_EQ(interim->headers.all().size(), 3u);
  // Lookup ignores case and yields the first of the two entries, so the answer is "1" and not "2".
  EXPECT_EQ(interim->headers.Get("x-A"), "1");
  // Entries stay in the order of arrival, and the blanks on both sides of the value are gone.
  EXPECT_EQ(interim->headers.all()[1].value, "2");
  // 101 is final when nobody asked to switch: the answer ends at its head.
  auto switched = client_.Do({"GET", server.Url("/switch"), {}, ""});
  ASSERT_TRUE(switched.ok()) << switched.error().text();
  EXPECT_EQ(switched->status_line, "101 Switching Protocols");
  EXPECT_EQ(switched->body, "");
}

TEST_F(TransportTest, PassesCompressedBodiesThroughAndFollowsNoRedirect) {
  // The length is given because the data contains NUL bytes. The test compares it byte for byte,
  // so any decoding on the way would make it fail.
  const std::string gzip_bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
  ScriptedServer server([&](const RecordedRequest& r) {
    if (r.target == "/moved") return Reply::Http(302, "Found", {"Location: /elsewhere"}, "");
    return Reply::Http(200, "OK", {"Content-Encoding: gzip"}, gzip_bytes);
  });
  auto gz = client_.Do({"GET", server.Url("/gz"), {}, ""});
  ASSERT_TRUE(gz.ok());
  EXPECT_EQ(gz->body, gzip_bytes);
  auto moved = client_.Do({"GET", server.Url("/moved"), {}, ""});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->status, 302);
  EXPECT_EQ(moved->headers.Get("Location"), "/elsewhere");
  // One request for /gz and one for /moved. A followed redirect would have added a third, for
  // /elsewhere.
  EXPECT_EQ(server.requests().size(), 2u);
}

// A path with a blank, "#" or bytes beyond ASCII goes out escaped, and a fragment stays home.
TEST_F(TransportTest, EscapesThePathAsGoDoes) {
  ScriptedServer server([](const RecordedRequest&) { return Ok(); });
  // Each pair is the path as the caller writes it and the request target the server must see. The
  // last pair is escaped already and has to go out unchanged: "%23" must become neither "#" nor
  // "%2523".
  const std::string paths[][2] = {
      {"/g w/\xc3\xa9/x", "/g%20w/%C3%A9/x"},
      {"/a#b/mcp/v1/files", "/a"},
      {"/a%23b/c?q=1", "/a%23b/c?q=1"},
  };
  for (const auto& p : paths) {
    auto resp = client_.Do({"POST", server.Url(p[0]), {}, "x"});
    ASSERT_TRUE(resp.ok()) << p[0] << ": " << resp.error().text();
    // The requests run one after another, so the last one recorded belongs to this pair.
    EXPECT_EQ(server.requests().back().target, p[1]);
  }
  // Go's client names the URL with the path as sent.
  auto refused = client_.Do({"POST", "http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/a b#c", {}, ""});
  ASSERT_FALSE(refused.ok());
  // The blank appears as "%20", yet the fragment that is never sent still shows in the error text.
  EXPECT_NE(refused.error().text().find("/a%20b#c\": dial tcp"), std::string::npos) << refused.error().text();
}

TEST_F(TransportTest, KeepsTheConnectionAliveBetweenRequests) {
  ScriptedServer server([](const RecordedRequest&) { return Ok(); });
  // The requests are sequential and each answer is read to its end, which is what lets the next
  // request take over the same connection.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client_.Do({"POST", server.Url("/"), {}, "x"}).ok());
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(TransportTest, StreamsTheBodyAsItArrives) {
  ScriptedServer server([](const RecordedRequest&) {
    // Each chunk is preceded by its size: 6 for "first" with its newline, 7 for "second" with its
    // newline, and 0 to end the body. The pauses keep the two chunks apart, so they can be
    // expected as two events.
    return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n")
        .Then("6\r\nfirst\n\r\n", 20ms)
        .Then("7\r\nsecond\n\r\n", 50ms)
        .Then("0\r\n\r\n");
  });
  // Both callbacks write to this one list, so the final comparison checks their order as well as
  // their content: the head first, then each chunk.
  std::vector<std::string> events;
  StreamOptions stream;
  stream.on_head = [&](const Response& head) {
    events.push_back("head " + head.status_line + " " + std::string(head.headers.Get("Content-Type")));
    return true;
  };
  stream.on_body = [&](std::string_view chunk) {
    events.emplace_back(chunk);
    return true;
  };
  auto resp = client_.Do({"GET", server.Url("/"), {}, ""}, &stream);
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  // With on_body set, the data goes to the callback alone and the returned response keeps an empty
  // body.
  EXPECT_EQ(resp->body, "");
  std::vector<std::string> want = {"head 200 OK text/event-stream", "first\n", "second\n"};
  EXPECT_EQ(events, want);
}

TEST_F(TransportTest, HeadOnlyResponsesStillReachOnHead) {
  ScriptedServer server([](const RecordedRequest&) { return Reply::Http(202, "Accepted", {}, ""); });
  int heads = 0;
  StreamOptions stream;
  // Counts the call, then accepts the head only if the status is already filled in. A wrong status
  // would stop the stream but not fail the request, so the count is what proves the call happened.
  stream.on_head = [&](const Response& head) { return ++heads, head.status == 202; };
  stream.on_body = [](std::string_view) { return true; };
  ASSERT_TRUE(client_.Do({"POST", server.Url("/"), {}, "{}"}, &stream).ok());
  EXPECT_EQ(heads, 1);
}

// The caller stopping a stream is not a failure: it returns the head it has seen.
TEST_F(TransportTest, CallerCanStopAStreamAndTheNextRequestStillWorks) {
  ScriptedServer server([](const RecordedRequest& r) {
    if (r.target == "/plain") return Ok("after");
    // The rest of the body is held back for two seconds, so the caller stops while the answer is
    // still incomplete.
    return Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nfirst\n\r\n")
        .Then("7\r\nsecond\n\r\n0\r\n\r\n", 2000ms);
  });
  std::string seen;
  StreamOptions stream;
  stream.on_head = [](const Response&) { return true; };
  // Appends first, then returns false to stop. The first chunk is therefore seen, and the second
  // must never be added.
  stream.on_body = [&](std::string_view chunk) { return seen.append(chunk), false; };
  auto resp = client_.Do({"GET", server.Url("/stream"), {}, ""}, &stream);
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(seen, "first\n");
  // The stopped answer was left half read. This request must get its own answer, with none of the
  // earlier stream's remaining bytes in front of it.
  auto after = client_.Do({"GET", server.Url("/plain"), {}, ""});
  ASSERT_TRUE(after.ok()) << after.error().text();
  EXPECT_EQ(after->body, "after");

  // Stopping at the head counts as success too, just like stopping in the body.
  StreamOptions refuse;
  refuse.on_head = [](const Response&) { return false; };
  refuse.on_body = [](std::string_view) { return true; };
  EXPECT_TRUE(client_.Do({"GET", server.Url("/stream"), {}, ""}, &refuse).ok());
}

// An MCP client answers a server's ping while it is still reading the event stream that carried it.
TEST_F(TransportTest, RequestFromInsideAStreamCallback) {
  // Atomic because the handler sets it while the test's own thread is busy inside Do.
  std::atomic<bool> answered{false};
  ScriptedServer server([&](const RecordedRequest& r) {
    if (r.method == "POST") {
      answered = true;
      return Reply::Http(202, "Accepted", {}, "");
    }
    return Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nping\n\r\n")
        .Then("5\r\ndone\n\r\n0\r\n\r\n", 100ms);
  });
  std::string seen;
  StreamOptions stream;
  stream.on_head = [](const Response&) { return true; };
  stream.on_body = [&](std::string_view chunk) {
    seen.append(chunk);
    // This Do starts while the outer Do on the same client is still on the stack. A transport that
    // held a lock, or its only curl handle, across callbacks would deadlock or fail here.
    if (chunk == "ping\n") {
      auto pong = client_.Do({"POST", server.Url("/"), {}, "pong"});
      EXPECT_TRUE(pong.ok()) << pong.error().text();
      EXPECT_EQ(pong->status, 202);
    }
    return true;
  };
  ASSERT_TRUE(client_.Do({"GET", server.Url("/"), {}, ""}, &stream).ok());
  EXPECT_TRUE(answered);
  // The outer stream must carry on after the nested request and deliver its second chunk.
  EXPECT_EQ(seen, "ping\ndone\n");
}

TEST_F(TransportTest, FailureTextsReadLikeGos) {
  // A port with nobody listening, so that connecting to it is refused.
  int closed = ClosedPort();
  ScriptedServer server([](const RecordedRequest& r) {
    if (r.target == "/reset") return Reply::Raw("", Reply::End::kReset);
    if (r.target == "/nothing") return Reply::Raw("", Reply::End::kClose);
    // One header line of about 200,000 bytes, beyond the 102400 named in the expected text.
    if (r.target == "/huge-line") return Reply::Http(200, "OK", {"X-Big: " + std::string(200'000, 'a')}, "");
    if (r.target == "/huge-head") {
      std::vector<std::string> many;
      many.reserve(400);
      // Each line is only about 1,010 bytes, far below the limit for one line, but 400 of them
      // come to roughly 404,000 bytes and pass the 307200 allowed for the whole head.
      for (int i = 0; i < 400; ++i) many.push_back("X-H" + std::to_string(i) + ": " + std::string(1000, 'b'));
      return Reply::Http(200, "OK", many, "");
    }
    // Answers that begin with no status line.
    if (r.target == "/ssh") return Reply::Raw("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", Reply::End::kClose);
    if (r.target == "/foo") return Reply::Raw("FOO 200 OK\r\n\r\n", Reply::End::kClose);
    if (r.target == "/bare") return Reply::Raw("\x15\x03\x03", Reply::End::kClose);
    // A line that never ends: the transport has to give up by size, since no newline will come to
    // complete it.
    if (r.target == "/endless-line") return Reply::Raw(std::string(200'000, 'a'));
    // Serves /short: the head promises 10 bytes and the connection closes after 3. The expected
    // "unexpected EOF" differs from the plain "EOF" of /nothing, where no byte of an answer
    // arrived.
    return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", Reply::End::kClose);
  });
  using K = TransportFailure::Kind;
  std::string closed_url = "http://127.0.0.1:" + std::to_string(closed) + "/x";
  struct {
    std::string method, url;
    std::string want;  // whole text; a trailing '*' matches any rest
    K kind;
  } cases[] = {
      {"POST", closed_url,
       "Post \"" + closed_url + "\": dial tcp 127.0.0.1:" + std::to_string(closed) + ": " + testing::RefusedText(),
       K::kConnect},
      {"POST", "localhost:8090/x", "Post \"localhost:8090/x\": unsupported protocol scheme \"localhost\"",
       K::kUnsupportedScheme},
      {"GET", "127.0.0.1:8090/x", "parse \"127.0.0.1:8090/x\": first path segment in URL cannot contain colon",
       K::kBadUrl},
      {"DELETE", "http://nosuchhost.invalid/x",
       "Delete \"http://nosuchhost.invalid/x\": dial tcp: lookup nosuchhost.invalid*", K::kConnect},
      {"POST", server.Url("/nothing"), "Post \"" + server.Url("/nothing") + "\": EOF", K::kEndOfStream},
      {"POST", server.Url("/short"), "Post \"" + server.Url("/short") + "\": unexpected EOF", K::kEndOfStream},
      {"POST", server.Url("/reset"), "Post \"" + server.Url("/reset") + "\": read tcp 127.0.0.1:*", K::kReset},
      // Any digits parse as a port; the dialler refuses one out of range.
      {"GET", "http://127.0.0.1:99999/x", "Get \"http://127.0.0.1:99999/x\": dial tcp: address 99999: invalid port",
       K::kConnect},
      {"GET", "http://127.0.0.1:0000000000065536/x",
       "Get \"http://127.0.0.1:0000000000065536/x\": dial tcp: address 0000000000065536: invalid port", K::kConnect},
      {"GET", server.Url("/huge-line"),
       "Get \"" + server.Url("/huge-line") + "\": net/http: server response headers exceeded 102400 bytes; aborted",
       K::kOther},
      {"GET", server.Url("/huge-head"),
       "Get \"" + server.Url("/huge-head") + "\": net/http: server response headers exceeded 307200 bytes; aborted",
       K::kOther},
      // A first line that is no status line, judged as Go's response reader judges it.
      {"GET", server.Url("/ssh"), "Get \"" + server.Url("/ssh") + "\": malformed HTTP status code \"Debian-2\"",
       K::kOther},
      {"GET", server.Url("/foo"), "Get \"" + server.Url("/foo") + "\": malformed HTTP version \"FOO\"", K::kOther},
      {"GET", server.Url("/bare"), "Get \"" + server.Url("/bare") + "\": malformed HTTP response \"\\x15\\x03\\x03\"",
       K::kOther},
      {"GET", server.Url("/endless-line"),
       "Get \"" + server.Url("/endless-line") + "\": net/http: server response headers exceeded 102400 bytes; aborted",
       K::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Where a peer's reset does not reach the client as one, the expected text cannot appear, so
    // the row is skipped.
    if (c.kind == K::kReset && !testing::PeerResetsArrive()) continue;
    auto resp = client_.Do({c.method, c.url, {}, "body"});
    ASSERT_FALSE(resp.ok());
    const std::string& text = resp.error().text();
    if (c.want.back() == '*') {
      EXPECT_EQ(text.substr(0, c.want.size() - 1), c.want.substr(0, c.want.size() - 1)) << text;
    } else {
      EXPECT_EQ(text, c.want);
    }
    // Must stop the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(KindOf(resp.error()), nullptr);
    EXPECT_EQ(*KindOf(resp.error()), c.kind);
  }
  if (testing::PeerResetsArrive()) {
    // Checks the end of the text that the '*' in the table skipped: the server's address after the
    // arrow, then the system's wording for a reset.
    auto reset = client_.Do({"POST", server.Url("/reset"), {}, ""});
    ASSERT_FALSE(reset.ok());
    EXPECT_NE(reset.error().text().find("->127.0.0.1:" + std::to_string(server.port()) + ": " + testing::ResetText()),
              std::string::npos)
        << reset.error().text();
    // The transport's own text stays reachable under the method-and-URL prefix.
    ASSERT_TRUE(reset.error().cause().has_value());
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test: the cause has no method or URL in front.
    EXPECT_EQ(reset.error().cause()->text().rfind("read tcp ", 0), 0u);
  }
  // The table compared this failure only up to the host name; here the closing words are checked.
  auto lookup = client_.Do({"GET", "http://nosuchhost.invalid/", {}, ""});
  EXPECT_NE(lookup.error().text().find(": no such host"), std::string::npos) << lookup.error().text();
}

// Adds nothing to the fixture; it gives the proxy test a suite name of its own while keeping the
// clearing of the variables.
class ProxyTest : public TransportTest {};

TEST_F(ProxyTest, HonoursTheEnvironment) {
  ScriptedServer proxy([](const RecordedRequest&) { return Ok("via proxy"); });
  ScriptedServer direct([](const RecordedRequest&) { return Ok("direct"); });
  // The value has no scheme, only host and port, and must still be accepted as an HTTP proxy.
  setenv("HTTP_PROXY", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);

  // Names under .invalid never resolve, so an answer can only have come through the proxy, which
  // is handed the name unresolved.
  auto proxied = client_.Do({"GET", "http://zorv-proxied.invalid:8090/x", {}, ""});
  ASSERT_TRUE(proxied.ok()) << proxied.error().text();
  EXPECT_EQ(proxied->body, "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // A request to a proxy carries the whole URL as its target, not just the path, so the proxy
  // knows where to send it.
  EXPECT_EQ(proxy.requests()[0].target, "http://zorv-proxied.invalid:8090/x");

  // HTTP_PROXY is still set, yet loopback hosts are reached directly, by address and by name.
  for (std::string host : {"127.0.0.1", "localhost"}) {
    auto resp = client_.Do({"GET", "http://" + host + ":" + std::to_string(direct.port()) + "/", {}, ""});
    ASSERT_TRUE(resp.ok()) << resp.error().text();
    EXPECT_EQ(resp->body, "direct") << host;
  }

  // The second entry starts with a dot and matches any host under it. The same URL as before now
  // skips the proxy, so its lookup fails.
  setenv("NO_PROXY", "other.example,.invalid", 1);
  auto exempt = client_.Do({"GET", "http://zorv-proxied.invalid:8090/x", {}, ""});
  ASSERT_FALSE(exempt.ok());
  EXPECT_NE(exempt.error().text().find("lookup zorv-proxied.invalid"), std::string::npos) << exempt.error().text();
  // Still the one request from before: the exempt one never reached the proxy.
  EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(Bearer, SetsExactlyOneAuthorizationAndLeavesTheCallersRequestAlone) {
  ScriptedServer server([](const RecordedRequest&) { return Ok(); });
  auto stage = std::make_shared<bearerTransport>("s3cret ", StandardTransport());
  Client client(stage);
  Request plain{"POST", server.Url("/"), {}, ""};
  // Two existing Authorization headers in different case. The stage has to replace both, whatever
  // their spelling, or the count of one below fails.
  Request carrying = plain;
  carrying.headers.Add("authorization", "Basic old");
  carrying.headers.Add("Authorization", "Bearer other");
  ASSERT_TRUE(client.Do(plain).ok());
  ASSERT_TRUE(client.Do(carrying).ok());
  for (const auto& got : server.requests()) {
    EXPECT_EQ(got.HeaderCount("Authorization"), 1);
    EXPECT_EQ(got.Header("Authorization"), "Bearer s3cret ");  // the blank is the token's
  }
  // The stage must work on its own copy: the caller's request keeps its two old headers, and the
  // plain one gains none.
  EXPECT_EQ(carrying.headers.all().size(), 2u);
  EXPECT_FALSE(plain.headers.Has("Authorization"));

  // A redirect elsewhere is handed back, never followed: the stage would add the token to any hop.
  ScriptedServer elsewhere([](const RecordedRequest&) { return Ok(); });
  // Uses the server declared before it, which is therefore destroyed after it. Keep this order, as
  // the handler refers to it.
  ScriptedServer redirecting([&](const RecordedRequest&) {
    return Reply::Http(307, "Temporary Redirect", {"Location: " + elsewhere.Url("/")}, "");
  });
  auto moved = client.Do({"POST", redirecting.Url("/"), {}, "x"});
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  EXPECT_EQ(moved->status, 307);
  EXPECT_TRUE(elsewhere.requests().empty());
}

// A value with CR, LF or NUL is refused before any traffic, whichever stage set it; the error
// names the field but never shows the value.
TEST(Bearer, ValuesThatWouldSplitTheHeaderAreNeverSent) {
  ScriptedServer server([](const RecordedRequest&) { return Ok(); });
  const std::string secret = "s3cret";
  const std::string values[] = {
      secret + "\r",                                                         // pasted from a CRLF file
      secret + "\r\nX-Injected: yes",                                        // an extra header
      secret + "\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",  // a second request
      secret + "\nX-Injected: yes",
      secret + std::string("\0tail", 5),
  };
  for (const std::string& value : values) {
    // Quoting makes CR, LF and NUL visible in the trace, which would otherwise garble it or cut it
    // short.
    SCOPED_TRACE(text::Quote(value));
    Client bearer(std::make_shared<bearerTransport>(value, StandardTransport()));
    auto resp = bearer.Do({"POST", server.Url("/rpc"), {}, "x"});
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().text(),
              "Post \"" + server.Url("/rpc") + "\": net/http: invalid header field value for \"Authorization\"");
    EXPECT_EQ(resp.error().text().find(secret), std::string::npos);

    // The same values again in a header the caller sets, with no bearer stage involved, which
    // shows that the check sits in the standard transport.
    Request plain{"DELETE", server.Url("/mcp"), {}, ""};
    plain.headers.Set("Mcp-Session-Id", value);
    resp = Client(StandardTransport()).Do(plain);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().text(),
              "Delete \"" + server.Url("/mcp") + "\": net/http: invalid header field value for \"Mcp-Session-Id\"");
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(server.requests().empty());

  // Tabs and other bytes pass as they are.
  Request tab{"GET", server.Url("/"), {}, ""};
  tab.headers.Set("X-Tab", "a\tb\x01\xff");
  ASSERT_TRUE(Client(StandardTransport()).Do(tab).ok());
  // Index 0 is this request, because the refused ones above left no record.
  EXPECT_EQ(server.requests().at(0).Header("X-Tab"), "a\tb\x01\xff");
}

// libcurl's texts for streams an HTTP/2 peer reset (as libcurl 7.88 words them).
TEST(StreamResetCode, FromCurlsTexts) {
  struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"HTTP/2 stream 1 was not closed cleanly: CANCEL (err 8)", "CANCEL"},
      {"HTTP/2 stream 3 was not closed cleanly: ENHANCE_YOUR_CALM (err 11)", "ENHANCE_YOUR_CALM"},
      {"HTTP/2 stream 1 was closed cleanly, but before getting  all response header fields, treated as error",
       "NO_ERROR"},
      {"HTTP/2 stream 1 was not closed cleanly: unknown (err 99)", ""},
      {"HTTP/2 stream 1 was not closed cleanly before end of the underlying stream", ""},
      {"Connection died, tried 5 times before giving up", ""},
  };
  // The code is the name between the colon and "(err N)". A clean close too early counts as
  // NO_ERROR, while an unknown code or a text that names none gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(StreamResetCode(c.text), c.code) << c.text;
}

TEST(StatusText, KnownAndUnknown) {
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(503), "Service Unavailable");
  // A code without a registered phrase yields an empty string, not a placeholder.
  EXPECT_EQ(StatusText(599), "");
}

}  // namespace
}  // namespace zorv::http
