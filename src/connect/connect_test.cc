// The Connect unary runtime against scripted peers: the answers a well-behaved server never gives.
#include "connect/connect.h"

#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "connect/wire_error.h"
#include "support/gzip/gzip.h"
#include "support/scripted/scripted_server.h"

namespace zorv::connect {
namespace {

using google::protobuf::StringValue;
using testing::Gzip;
using testing::RecordedRequest;
using testing::Reply;
using testing::ScriptedServer;

// A gzip member whose header carries a CRC of its own (FHCRC), right or wrong.
std::string GzipWithHeaderCrc(std::string_view data, bool right) {
  // Gzip's plain member is split at byte 10, the end of a gzip header with no optional fields. The
  // two CRC bytes belong exactly there, between the header and the deflate data.
  std::string plain = Gzip(data);
  std::string header = plain.substr(0, 10);
  // Byte 3 holds the gzip flags and bit 0x02 announces the header CRC. It has to be set before the
  // CRC is computed, because the flag byte is itself covered by that CRC.
  header[3] = static_cast<char>(header[3] | 0x02);
  // FHCRC is the low 16 bits of the CRC-32 over the header, stored low byte first. For the wrong
  // variant, flipping bit 0 is enough, since that bit lies in the half that is kept.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), 10) ^ (right ? 0 : 1);
  return header + static_cast<char>(crc & 0xFF) + static_cast<char>((crc >> 8) & 0xFF) + plain.substr(10);
}

// The wire form of a StringValue: tag 0x0A, the length, then the text. "ab" becomes the four bytes
// 0A 02 61 62, and the two-member tests cut after the second of them, between length and text. An
// empty value serializes to no bytes.
std::string Serialized(std::string_view value) {
  StringValue m;
  m.set_value(std::string(value));
  return m.SerializeAsString();
}

// Fixture for calls that go over a real socket to a ScriptedServer. The calls of one test share
// http_, while the UnaryClient on top of it is cheap and made anew for each CallAt.
class UnaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps proxy settings of the surrounding environment away from calls meant for the local
    // server. The variables are not restored, so they stay unset for whatever runs later in the
    // same process.
    for (const char* v : {"HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) unsetenv(v);
  }

  // Sends the request "ping" to the URL and returns the raw Status, so that a test can examine
  // either outcome. Tests that don't look at headers or trailers leave those pointers null.
  Status CallAt(const std::string& url, StringValue* out, http::Headers* headers = nullptr,
                http::Headers* trailers = nullptr) {
    // The schema lookup is null, which works because Call does not use it. Calling schema() on
    // this client would call through a null pointer.
    UnaryClient client(&http_, url, nullptr);
    StringValue request;
    request.set_value("ping");
    return client.Call(request, {}, out, headers, trailers);
  }

  http::Client http_{http::StandardTransport()};
};

TEST_F(UnaryTest, SendsTheProtocolsHeadersAndBinaryBody) {
  // A unary answer carries its trailers among the ordinary headers under the prefix "Trailer-".
  // The client must take them out and strip the prefix: "Trailer-Done: yes" is expected as trailer
  // "Done" and must be gone from the headers.
  ScriptedServer server([](const RecordedRequest&) {
    return Reply::Http(200, "OK", {"Content-Type: application/proto", "X-Id: 7", "Trailer-Done: yes"},
                       Serialized("pong"));
  });
  StringValue out;
  http::Headers headers, trailers;
  Status s = CallAt(server.Url("/gw/pkg.Service/Method"), &out, &headers, &trailers);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(out.value(), "pong");
  EXPECT_EQ(headers.Get("X-Id"), "7");
  EXPECT_FALSE(headers.Has("Trailer-Done"));
  EXPECT_EQ(trailers.Get("Done"), "yes");

  RecordedRequest got = server.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, "/gw/pkg.Service/Method");
  EXPECT_EQ(got.body, Serialized("ping"));
  EXPECT_EQ(got.Header("Content-Type"), "application/proto");
  EXPECT_EQ(got.Header("Connect-Protocol-Version"), "1");
  EXPECT_EQ(got.Header("Accept-Encoding"), "gzip");
  // rfind with position 0 can match only at the start, so this is a prefix test. It stops after
  // "3." to leave the rest of the protobuf version open.
  EXPECT_EQ(got.Header("User-Agent").rfind("zorv-connect/0.1.0 (protobuf 3.", 0), 0u) << got.Header("User-Agent");
  // These headers must be absent, not merely empty: the call was given no authorization, and its
  // body goes out uncompressed.
  EXPECT_FALSE(got.HasHeader("Connect-Timeout-Ms"));
  EXPECT_FALSE(got.HasHeader("Content-Encoding"));
  EXPECT_FALSE(got.HasHeader("Authorization"));
}

TEST_F(UnaryTest, KeepsTheCallersUserAgentAndSendsAnEmptyMessageAsAnEmptyBody) {
  ScriptedServer server(
      [](const RecordedRequest&) { return Reply::Http(200, "OK", {"Content-Type: application/proto"}, ""); });
  UnaryClient client(&http_, server.Url("/S/M"), nullptr);
  http::Headers mine;
  mine.Add("User-Agent", "custom/1");
  StringValue empty, out;
  // An old value in the output shows whether the call really replaces the message. Without it, a
  // client that skipped parsing an empty body would pass too.
  out.set_value("stale");
  Status s = client.Call(empty, mine, &out, nullptr, nullptr);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(out.value(), "");  // an empty 200 body is an empty message
  RecordedRequest got = server.requests().at(0);
  EXPECT_EQ(got.Header("User-Agent"), "custom/1");
  // The count matters beside the value: a client that added its own User-Agent next to the
  // caller's would still pass the check above.
  EXPECT_EQ(got.HeaderCount("User-Agent"), 1);
  EXPECT_EQ(got.body, "");
  EXPECT_EQ(got.Header("Content-Length"), "0");

  // An empty User-Agent is no User-Agent.
  http::Headers blank;
  blank.Add("User-Agent", "");
  ASSERT_TRUE(client.Call(empty, blank, &out, nullptr, nullptr).ok());
  // The server records both calls of this test in order, so the second request is at index 1.
  got = server.requests().at(1);
  EXPECT_EQ(got.Header("User-Agent").rfind("zorv-connect/", 0), 0u) << got.Header("User-Agent");
  EXPECT_EQ(got.HeaderCount("User-Agent"), 1);
}

TEST_F(UnaryTest, InflatesGzipBodies) {
  std::string big(5000, 'x');
  ScriptedServer server([&](const RecordedRequest& r) {
    // The path picks the body. "/header-crc" is followed by a member that inflates to nothing,
    // which must be accepted and add no bytes. Any other path gives "ab" split over two members:
    // the first holds 0A 02, the second the text. A reader that stopped after the first would be
    // left with a length of 2 and no text.
    std::string body = r.target == "/one" ? Gzip(Serialized(big))
                       : r.target == "/header-crc"
                           ? GzipWithHeaderCrc(Serialized(big), true) + Gzip("")
                           : Gzip(Serialized("ab").substr(0, 2)) + Gzip(Serialized("ab").substr(2));
    return Reply::Http(200, "OK", {"Content-Type: application/proto", "Content-Encoding: gzip"}, body);
  });
  StringValue out;
  Status s = CallAt(server.Url("/one"), &out);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(out.value(), big);
  // The same output message is used for the three calls. Having "ab" between the two large answers
  // means that the last check cannot pass on what the first call left behind.
  s = CallAt(server.Url("/two-members"), &out);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(out.value(), "ab");
  s = CallAt(server.Url("/header-crc"), &out);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(out.value(), big);
}

// One row of the failure table: what the peer sends, and the code and text the caller must get for
// it.
struct ErrorCase {
  const char* name;
  Reply reply;
  Code code;
  std::string text;  // a trailing '*' matches any rest
};

// Checks a failed call by its text and by the code in its payload, since the two are stored
// separately. It returns void because the ASSERT macros need that, and a failed ASSERT leaves this
// function but not the test that called it.
void ExpectError(const Status& s, Code code, const std::string& want) {
  ASSERT_FALSE(s.ok());
  const std::string& text = s.error().text();
  if (!want.empty() && want.back() == '*') {
    EXPECT_EQ(text.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << text;
  } else {
    EXPECT_EQ(text, want);
  }
  auto* ce = s.error().Find<ConnectError>();
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->code, code) << CodeName(ce->code);
}

// Each row gets a server that gives one fixed answer. Most rows use a status whose own code
// differs from the one a wrong reading would give, so change status and expected code together.
TEST_F(UnaryTest, ResponsesThatFail) {
  // This content type makes the client read the body as a JSON error. The status still supplies
  // the code when the body has no usable one: 503 with code "overloaded" gives unavailable and
  // keeps the message. If the body cannot be read as an error at all, the message is lost too and
  // the status line takes its place, as with "[1]" under 500.
  auto json = [](int status, std::string_view reason, std::string_view body) {
    return Reply::Http(status, reason, {"Content-Type: application/json"}, body);
  };
  const std::string proto = "Content-Type: application/proto";
  // A gzip member ends in eight bytes, four of CRC and then four of length, both low byte first.
  // Offset size - 6 is therefore the third CRC byte.
  std::string broken_gzip = Gzip(Serialized("hello"));
  broken_gzip[broken_gzip.size() - 6] ^= 0x55;  // the CRC no longer matches
  // Fourteen bytes are the complete 10-byte header and four bytes of deflate data. The header is
  // accepted, so the failure must come from decompressing and not from opening the stream.
  std::string truncated_gzip = Gzip(Serialized("hello")).substr(0, 14);
  // Checks of the trailer over a body long enough to span many pieces of output.
  std::string big_gzip = Gzip(Serialized(std::string(300000, 'y') + "z"));
  std::string big_bad_crc = big_gzip;
  // Offset size - 8 is the first CRC byte, and size - 4 below is the first length byte. Only one
  // field is damaged in each copy, yet both must give the same "invalid checksum" text.
  big_bad_crc[big_bad_crc.size() - 8] ^= 0x01;
  std::string big_bad_length = big_gzip;
  big_bad_length[big_bad_length.size() - 4] ^= 0x01;
  // A wrong CRC is reported even when the length after it never came.
  std::string bad_crc_no_length = big_bad_crc.substr(0, big_bad_crc.size() - 2);
  // The first member is intact and yields two bytes before the second one fails. Output that was
  // already produced must not turn the call into a success.
  std::string second_member_bad = Gzip(Serialized("ab").substr(0, 2)) + broken_gzip;
  const std::string gz = "Content-Encoding: gzip";
  // The "code_N" rows use status 401 because its code, unauthenticated, shows when the number was
  // refused. "code_0099" is read as 99, a number without a name, and gives unknown. "code_5" is
  // refused because 5 has a name of its own. The limit is 32 bits: 4294967295 is read, while
  // 4294967297 is refused and must not wrap around to 1. Signs and zero are refused as well.
  const ErrorCase cases[] = {
      {"plain-text 404", Reply::Http(404, "Not Found", {"Content-Type: text/plain"}, "404 page not found"),
       Code::kUnimplemented, "unimplemented: 404 Not Found"},
      {"404 without body", Reply::Http(404, "Not Found", {}, ""), Code::kUnimplemented, "unimplemented: 404 Not Found"},
      {"server's own reason phrase", Reply::Http(502, "Upstream Gone", {}, ""), Code::kUnavailable,
       "unavailable: 502 Upstream Gone"},
      {"200 text/html", Reply::Http(200, "OK", {"Content-Type: text/html"}, "<html>"), Code::kUnknown,
       "unknown: invalid content-type: \"text/html\"; expecting \"application/proto\""},
      {"200 other application type", Reply::Http(200, "OK", {"Content-Type: application/proto; charset=x"}, ""),
       Code::kInternal,
       "internal: invalid content-type: \"application/proto; charset=x\"; expecting \"application/proto\""},
      {"200 without content type", Reply::Http(200, "OK", {}, ""), Code::kUnknown,
       "unknown: invalid content-type: \"\"; expecting \"application/proto\""},
      {"503 JSON unknown code", json(503, "Service Unavailable", R"({"code":"overloaded","message":"try later"})"),
       Code::kUnavailable, "unavailable: try later"},
      {"500 JSON without code", json(500, "Internal Server Error", R"({"message":"boom"})"), Code::kUnknown,
       "unknown: boom"},
      {"code_99", json(500, "Internal Server Error", R"({"code":"code_99","message":"odd"})"), Code::kUnknown,
       "unknown: odd"},
      {"code_5 is not a name", json(401, "Unauthorized", R"({"code":"code_5","message":"m"})"), Code::kUnauthenticated,
       "unauthenticated: m"},
      {"code_ with leading zeros", json(401, "Unauthorized", R"({"code":"code_0099","message":"m"})"), Code::kUnknown,
       "unknown: m"},
      {"largest code_ number", json(401, "Unauthorized", R"({"code":"code_4294967295","message":"m"})"), Code::kUnknown,
       "unknown: m"},
      {"code_ beyond 32 bits", json(401, "Unauthorized", R"({"code":"code_4294967297","message":"m"})"),
       Code::kUnauthenticated, "unauthenticated: m"},
      {"code_ with a sign", json(401, "Unauthorized", R"({"code":"code_-5","message":"m"})"), Code::kUnauthenticated,
       "unauthenticated: m"},
      {"code_ with a plus", json(401, "Unauthorized", R"({"code":"code_+99","message":"m"})"), Code::kUnauthenticated,
       "unauthenticated: m"},
      {"code_0 is no code", json(401, "Unauthorized", R"({"code":"code_0","message":"m"})"), Code::kUnauthenticated,
       "unauthenticated: m"},
      {"named code beats status", json(401, "Unauthorized", R"({"code":"not_found","message":"no such thing"})"),
       Code::kNotFound, "not_found: no such thing"},
      {"empty message shows the name alone", json(403, "Forbidden", R"({"code":"permission_denied"})"),
       Code::kPermissionDenied, "permission_denied"},
      {"charset variant is JSON too",
       Reply::Http(429, "Too Many Requests", {"Content-Type: application/json; charset=utf-8"},
                   R"({"message":"slow"})"),
       Code::kUnavailable, "unavailable: slow"},
      {"other JSON variants are not",
       Reply::Http(400, "Bad Request", {"Content-Type: application/json;charset=utf-8"}, "{}"), Code::kInternal,
       "internal: 400 Bad Request"},
      {"body not an object", json(500, "Internal Server Error", "[1]"), Code::kUnknown,
       "unknown: 500 Internal Server Error"},
      {"code of another type", json(502, "Bad Gateway", R"({"code":14,"message":"x"})"), Code::kUnavailable,
       "unavailable: 502 Bad Gateway"},
      {"bad base64 in a detail",
       json(500, "Internal Server Error", R"({"code":"internal","message":"x","details":[{"type":"t","value":"%%"}]})"),
       Code::kUnknown, "unknown: 500 Internal Server Error"},
      {"gzipped error body",
       Reply::Http(500, "Internal Server Error", {"Content-Type: application/json", "Content-Encoding: gzip"},
                   Gzip(R"({"code":"data_loss","message":"zipped"})")),
       Code::kDataLoss, "data_loss: zipped"},
      {"br encoding", Reply::Http(200, "OK", {proto, "Content-Encoding: br"}, "x"), Code::kInternal,
       "internal: unknown encoding \"br\": accepted encodings are gzip"},
      {"br encoding on an error",
       Reply::Http(500, "Internal Server Error", {"Content-Type: application/json", "Content-Encoding: br"}, "x"),
       Code::kInternal, "internal: unknown encoding \"br\": accepted encodings are gzip"},
      {"not gzip at all", Reply::Http(200, "OK", {proto, "Content-Encoding: gzip"}, "plain bytes here"),
       Code::kInvalidArgument, "invalid_argument: get decompressor: gzip: invalid header"},
      {"gzip with a bad checksum", Reply::Http(200, "OK", {proto, "Content-Encoding: gzip"}, broken_gzip),
       Code::kInvalidArgument, "invalid_argument: decompress: gzip: invalid checksum"},
      {"gzip cut short", Reply::Http(200, "OK", {proto, "Content-Encoding: gzip"}, truncated_gzip),
       Code::kInvalidArgument, "invalid_argument: decompress: unexpected EOF"},
      {"large gzip with a bad CRC", Reply::Http(200, "OK", {proto, gz}, big_bad_crc), Code::kInvalidArgument,
       "invalid_argument: decompress: gzip: invalid checksum"},
      {"large gzip with a bad length", Reply::Http(200, "OK", {proto, gz}, big_bad_length), Code::kInvalidArgument,
       "invalid_argument: decompress: gzip: invalid checksum"},
      {"bad CRC, length cut off", Reply::Http(200, "OK", {proto, gz}, bad_crc_no_length), Code::kInvalidArgument,
       "invalid_argument: decompress: gzip: invalid checksum"},
      {"good CRC, length cut off", Reply::Http(200, "OK", {proto, gz}, big_gzip.substr(0, big_gzip.size() - 2)),
       Code::kInvalidArgument, "invalid_argument: decompress: unexpected EOF"},
      {"second member with a bad CRC", Reply::Http(200, "OK", {proto, gz}, second_member_bad), Code::kInvalidArgument,
       "invalid_argument: decompress: gzip: invalid checksum"},
      {"wrong header CRC", Reply::Http(200, "OK", {proto, gz}, GzipWithHeaderCrc(Serialized("hello"), false)),
       Code::kInvalidArgument, "invalid_argument: decompress: flate: corrupt input before offset 12"},
      {"undecodable body", Reply::Http(200, "OK", {proto}, "\xff\xff\xff"), Code::kInvalidArgument,
       "invalid_argument: unmarshal message: unmarshal into google.protobuf.StringValue: proto: cannot parse invalid "
       "wire-format data"},
      {"body cut short",
       Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/proto\r\nContent-Length: 10\r\n\r\nabc",
                  Reply::End::kClose),
       Code::kUnknown, "unknown: read message: unexpected EOF"},
      {"closed before answering", Reply::Raw("", Reply::End::kClose), Code::kUnavailable,
       "unavailable: unexpected EOF"},
      {"reset before answering", Reply::Raw("", Reply::End::kReset), Code::kUnavailable,
       "unavailable: read tcp 127.0.0.1:*"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Where the probe finds that a peer's reset does not arrive, this row has nothing to test. It
    // is passed over with continue, so that the other rows still run.
    if (c.reply.end == Reply::End::kReset && !testing::PeerResetsArrive()) continue;
    // The handler refers to the row by reference, which is fine because the server ends with the
    // iteration while the table outlives the loop.
    ScriptedServer server([&](const RecordedRequest&) { return c.reply; });
    StringValue out;
    ExpectError(CallAt(server.Url("/S/M"), &out), c.code, c.text);
  }
}

TEST_F(UnaryTest, ErrorDetailsAndMetadata) {
  // The keys "Code" and "MESSAGE" must match regardless of case, and the nested "extra" value must
  // be skipped without disturbing the members after it.
  ScriptedServer server([](const RecordedRequest&) {
    return Reply::Http(
        401, "Unauthorized", {"Content-Type: application/json", "X-Req: 1", "Trailer-Why: expired"},
        R"({"Code":"unauthenticated","MESSAGE":"token expired","extra":{"deep":[1,2.5e3,null,true]},)"
        R"("details":[{"type":"google.rpc.RetryInfo","value":"AQID"},{"type":"x.io/T","value":"AQI"},{"type":"P","value":"AQI="}]})");
  });
  StringValue out;
  Status s = CallAt(server.Url("/S/M"), &out);
  ExpectError(s, Code::kUnauthenticated, "unauthenticated: token expired");
  auto* ce = s.error().Find<ConnectError>();
  ASSERT_EQ(ce->details.size(), 3u);
  // A bare type name gets the "type.googleapis.com/" prefix. "x.io/T" below already contains a
  // slash and stays as it was sent.
  EXPECT_EQ(ce->details[0].type, "type.googleapis.com/google.rpc.RetryInfo");
  // "AQID" is base64 for the bytes 1, 2, 3. The other two details hold 1, 2, once without padding
  // and once with it, and must decode alike.
  EXPECT_EQ(ce->details[0].value, std::string("\1\2\3"));
  EXPECT_EQ(ce->details[1].type, "x.io/T");
  EXPECT_EQ(ce->details[1].value, std::string("\1\2"));
  EXPECT_EQ(ce->details[2].value, std::string("\1\2"));
  // On a failed call the headers and trailers reach the caller through the error's metadata.
  // "Trailer-Why" appears there as "Why", merged with the ordinary headers.
  EXPECT_EQ(ce->metadata.Get("X-Req"), "1");
  EXPECT_EQ(ce->metadata.Get("Why"), "expired");
}

TEST_F(UnaryTest, TransportFailuresAndBadUrls) {
  std::string port = std::to_string(::zorv::testing::ClosedPort());

  StringValue out;
  Status refused = CallAt("http://127.0.0.1:" + port + "/S/M", &out);
  ExpectError(refused, Code::kUnavailable, "unavailable: dial tcp 127.0.0.1:" + port + ": " + testing::RefusedText());
  // The transport's own payload stays reachable beside the ConnectError, so a caller can still
  // tell a failed connection from an unavailable answer sent by the server.
  EXPECT_NE(refused.error().Find<http::TransportFailure>(), nullptr);

  ExpectError(CallAt("127.0.0.1:8090/S/M", &out), Code::kUnavailable,
              "unavailable: URL \"127.0.0.1:8090/S/M\" missing scheme: use http:// or https://");
  ExpectError(CallAt("localhost:8090/S/M", &out), Code::kUnavailable,
              "unavailable: unsupported protocol scheme \"localhost\"");
  ExpectError(CallAt("http://a b/S/M", &out), Code::kUnavailable,
              "unavailable: parse \"http://a b/S/M\": invalid character \" \" in host name");
}

// HTTP/2 stream resets come only over TLS from peers zorv cannot be told to trust in a test, so a
// stand-in transport fails the way the standard one does, optionally after a response head.
class ResettingTransport : public http::Transport {
 public:
  // A status of 0 means that the reset comes before any response head. With another status, a head
  // with that status and content type is delivered first.
  ResettingTransport(std::string code, int status = 0, std::string content_type = "")
      : code_(std::move(code)), status_(status), content_type_(std::move(content_type)) {}
  // Plays a response in the standard transport's order: first the head through on_head, then the
  // failure in place of the body. No body bytes are delivered. The stream options are used only
  // when there is a head to send, so they must not be null in that case.
  Result<http::Response> RoundTrip(const http::Request&, const http::StreamOptions* stream) override {
    if (status_ != 0) {
      http::Response head;
      head.status = status_;
      // Built as "503 Service Unavailable", the form the client shows when it falls back to the
      // status.
      head.status_line = std::to_string(status_) + " " + std::string(http::StatusText(status_));
      head.headers.Add("Content-Type", content_type_);
      // A false return means that the receiver wants no more, so the exchange ends with the head
      // and without the reset.
      if (!stream->on_head(head)) return head;
    }
    // The number in the text stays at 8 whatever the code is. Since the expected results differ
    // from row to row, they cannot come from that number.
    std::string text = "HTTP/2 stream 1 was not closed cleanly: " + code_ + " (err 8)";
    return Error(text, std::make_shared<http::TransportFailure>(http::TransportFailure::Kind::kStreamReset, code_));
  }

 private:
  std::string code_;
  int status_;
  std::string content_type_;
};

TEST(StreamReset, CodesFromTheResetCode) {
  const std::string curl = "HTTP/2 stream 1 was not closed cleanly: ";
  // HTTP_1_1_REQUIRED stands twice because it has no Connect code of its own, so the stage of the
  // call decides: unavailable before the head, unknown with "read message: " while the body is
  // read. CANCEL gives canceled at both stages. Two resets, ENHANCE_YOUR_CALM and
  // INADEQUATE_SECURITY, also put a phrase of their own before the transport's text.
  struct {
    std::shared_ptr<http::Transport> transport;
    Code code;
    std::string text;
  } cases[] = {
      {std::make_shared<ResettingTransport>("CANCEL"), Code::kCanceled, "canceled: " + curl + "CANCEL (err 8)"},
      {std::make_shared<ResettingTransport>("REFUSED_STREAM"), Code::kUnavailable,
       "unavailable: " + curl + "REFUSED_STREAM (err 8)"},
      {std::make_shared<ResettingTransport>("ENHANCE_YOUR_CALM"), Code::kResourceExhausted,
       "resource_exhausted: bandwidth exhausted: " + curl + "ENHANCE_YOUR_CALM (err 8)"},
      {std::make_shared<ResettingTransport>("INADEQUATE_SECURITY"), Code::kPermissionDenied,
       "permission_denied: transport protocol insecure: " + curl + "INADEQUATE_SECURITY (err 8)"},
      {std::make_shared<ResettingTransport>("NO_ERROR"), Code::kInternal, "internal: " + curl + "NO_ERROR (err 8)"},
      {std::make_shared<ResettingTransport>("FLOW_CONTROL_ERROR"), Code::kInternal,
       "internal: " + curl + "FLOW_CONTROL_ERROR (err 8)"},
      {std::make_shared<ResettingTransport>("HTTP_1_1_REQUIRED"), Code::kUnavailable,
       "unavailable: " + curl + "HTTP_1_1_REQUIRED (err 8)"},
      // While the body is read: the reset still decides the code.
      {std::make_shared<ResettingTransport>("CANCEL", 200, "application/proto"), Code::kCanceled,
       "canceled: " + curl + "CANCEL (err 8)"},
      {std::make_shared<ResettingTransport>("HTTP_1_1_REQUIRED", 200, "application/proto"), Code::kUnknown,
       "unknown: read message: " + curl + "HTTP_1_1_REQUIRED (err 8)"},
      // An error body that cannot be read falls back to the status.
      {std::make_shared<ResettingTransport>("CANCEL", 503, "application/json"), Code::kUnavailable,
       "unavailable: 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    http::Client http(c.transport);
    UnaryClient client(&http, "https://gw.example/S/M", nullptr);
    StringValue request, out;
    ExpectError(client.Call(request, {}, &out, nullptr, nullptr), c.code, c.text);
  }
}

TEST(CodeName, NamesAndNumbers) {
  EXPECT_EQ(CodeName(Code::kCanceled), "canceled");
  EXPECT_EQ(CodeName(Code::kUnavailable), "unavailable");
  EXPECT_EQ(CodeName(Code::kUnauthenticated), "unauthenticated");
  // Code has int as its fixed underlying type, so casting a number without an enumerator is well
  // defined and the value reaches CodeName unchanged.
  EXPECT_EQ(CodeName(static_cast<Code>(99)), "code_99");
  EXPECT_EQ(CodeName(static_cast<Code>(0)), "code_0");
  // With an empty message the separator is dropped too: the text is "not_found", not "not_found:
  // ".
  EXPECT_EQ(MakeError(Code::kNotFound, "").text(), "not_found");
}

TEST(ReadWireError, ShapesAndStrictness) {
  struct {
    std::string body;
    bool ok;
    std::string message;
  } cases[] = {
      {R"({"message":"a\"b\\c\u00e9\ud83d\ude00"})", true, "a\"b\\c\xc3\xa9\xf0\x9f\x98\x80"},
      {R"({"message":"lone \ud800 surrogate"})", true, "lone \xef\xbf\xbd surrogate"},
      {"{\"message\":\"bad \xff byte\"}", true, "bad \xef\xbf\xbd byte"},
      {R"({"message":"first","message":"last"})", true, "last"},
      {R"({"message":null,"code":null,"details":null})", true, ""},
      {"null", true, ""},
      {R"( {"message":"spaced"} )", true, "spaced"},
      {R"({"message":"x"} trailing)", false, ""},
      {R"({"message":"x",})", false, ""},
      {R"({"message":"x","other":01})", false, ""},
      {R"({"message":"x","other":[1,}]})", false, ""},
      {"{\"message\":\"raw\ttab\"}", false, ""},
      {R"({"message":["x"]})", false, ""},
      {R"({"details":{}})", false, ""},
      {R"({"details":[{"type":1}]})", false, ""},
      {R"({"details":[{"value":"AQ=="}]})", true, ""},
      {"", false, ""},
      {std::string(20000, '['), false, ""},
  };
  for (const auto& c : cases) {
    // The cut keeps the row of 20000 brackets from flooding a failure report.
    SCOPED_TRACE(c.body.substr(0, 60));
    WireError w;
    EXPECT_EQ(ReadWireError(c.body, &w), c.ok);
    if (c.ok) {
      EXPECT_EQ(w.message, c.message);
    }
  }
  // Unlike the unclosed brackets in the table, this body is well formed, so its depth is the only
  // reason to refuse it.
  std::string deep = R"({"x":)" + std::string(20000, '[') + std::string(20000, ']') + R"(,"message":"m"})";
  WireError w;
  EXPECT_FALSE(ReadWireError(deep, &w));  // beyond the nesting limit
}

TEST(ReadWireError, MembersApplyInOrderAsGoDecodesThem) {
  // A local type with a defaulted comparison lets the expected and decoded lists be compared as
  // whole vectors.
  struct Detail {
    std::string type, value;
    bool operator==(const Detail&) const = default;
  };
  // A null leaves a string as it was, so code stays "b", but a null for details empties the list.
  // A repeated details array starts afresh: the second one has no type, and "t" from the first
  // must not show through. Base64 is judged on the final value, so "%%" followed by "AQ==" passes.
  // 1e400 is refused as a code but accepted in an ignored member. The "me..." literal is split
  // because \xbf would otherwise swallow the "a" of "age" as another hex digit.
  struct {
    std::string body;
    bool ok;
    std::string code, message;
    std::vector<Detail> details;
  } cases[] = {
      {R"({"code":"a","CODE":"b","Code":null})", true, "b", "", {}},
      {"{\"me\xc5\xbf\xc5\xbf"
       "age\":\"long s folds onto s\"}",
       true,
       "",
       "long s folds onto s",
       {}},
      {R"({"code":14})", false, "", "", {}},
      {R"({"code":1e400})", false, "", "", {}},
      {R"({"code":true,"code":"x"})", false, "", "", {}},  // a later duplicate does not repair it
      {R"({"message":"m","extra":[1e400,-1e400,{"deep":"\uZZZZ"}]})", false, "", "", {}},
      {R"({"message":"m","extra":[1e400,-1e400,{"deep":null}]})", true, "", "m", {}},
      {R"({"details":[null,{"TYPE":"a.B","Value":"AQ"},{"type":"x/y","value":"","other":{}}]})",
       true,
       "",
       "",
       {{"type.googleapis.com/a.B", "\1"}, {"x/y", ""}}},
      {R"({"details":[{"type":"t","value":"AQ"}],"details":null})", true, "", "", {}},
      {R"({"details":[{"type":"t","value":"AQ"}],"details":[{"value":"Ag=="}]})",
       true,
       "",
       "",
       {{"type.googleapis.com/", "\2"}}},
      {R"({"details":[{"value":"%%","value":"AQ=="}]})", true, "", "", {{"type.googleapis.com/", "\1"}}},
      {R"({"details":[{"value":null}]})", true, "", "", {{"type.googleapis.com/", ""}}},
      {R"({"details":[5]})", false, "", "", {}},
      {R"({"details":[[]]})", false, "", "", {}},
      {R"({"details":[{"value":{"nested":"AQ=="}}]})", false, "", "", {}},
      {R"({"details":"AQ=="})", false, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    WireError w;
    ASSERT_EQ(ReadWireError(c.body, &w), c.ok);
    // For a refused body nothing is promised about what was already written to w, so its fields
    // are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(w.code, c.code);
    EXPECT_EQ(w.message, c.message);
    std::vector<Detail> got;
    for (const auto& d : w.details) got.push_back({d.type, d.value});
    EXPECT_EQ(got, c.details);
  }
}

TEST(ReadWireError, NestingUpToGosLimit) {
  // The object and its arrays together: 10000 levels are read, one more is refused.
  for (int levels : {10000, 10001}) {
    // The enclosing object is one level itself: 10000 levels are the object and 9999 nested
    // arrays.
    int arrays = levels - 1;
    std::string body = R"({"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + R"(,"message":"m"})";
    WireError w;
    EXPECT_EQ(ReadWireError(body, &w), levels <= 10000) << levels;
  }
}

TEST(ReadWireError, DetailValuesInStandardBase64PaddedOrNot) {
  // "aGk=" and "aGk" both give the bytes of "hi", and an empty string is a valid empty value.
  // Padding must be exact when present: one sign too many or one in the middle is refused. A
  // single character carries six bits, too few for a byte.
  struct {
    std::string value;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"aGk=", true, "hi"}, {"aGk", true, "hi"}, {"", true, ""},      {"aGk==", false, ""},
      {"aG=k", false, ""},  {"a", false, ""},    {"aG-_", false, ""},  // URL alphabet is not standard
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    WireError w;
    // The value is pasted into the JSON without escaping, so a new row must not contain quotes or
    // backslashes. A bad value makes the whole body unreadable, not just its detail.
    ASSERT_EQ(ReadWireError(R"({"details":[{"type":"t","value":")" + c.value + R"("}]})", &w), c.ok);
    if (c.ok) {
      ASSERT_EQ(w.details.size(), 1u);
      EXPECT_EQ(w.details[0].value, c.bytes);
    }
  }
}

}  // namespace
}  // namespace zorv::connect
