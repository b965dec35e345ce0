// listServers against a control plane that answers as connect-node does.
#include "zorv/gateway.h"

#include <gtest/gtest.h>

#include "support/fakegateway/fake_gateway.h"
#include "support/listing/without_tools.h"

namespace zorv::app {
namespace {

using testing::FakeGateway;
using testing::FakeServer;
using testing::ParseWholeListing;
using testing::ReadWithoutTools;

TEST(ListServers, KeepsEnabledServersInOrder) {
  FakeGateway gw(
      {{.name = "c", .description = "C."}, {.name = "b", .enabled = false}, {.name = "a", .url = "http://a/"}});
  auto servers = listServers(http::DefaultClient(), gw.base_url() + "///");
  ASSERT_TRUE(servers.ok()) << servers.error().text();
  ASSERT_EQ(servers->size(), 2u);
  EXPECT_EQ((*servers)[0].name(), "c");
  EXPECT_EQ((*servers)[0].description(), "C.");
  EXPECT_EQ((*servers)[1].name(), "a");
  EXPECT_EQ((*servers)[1].url(), "http://a/");

  FakeGateway none({});
  auto empty = listServers(http::DefaultClient(), none.base_url());
  ASSERT_TRUE(empty.ok()) << empty.error().text();
  EXPECT_TRUE(empty->empty());
}

// Answers of 1 KiB and more come gzipped when the client accepts gzip.
TEST(ListServers, LargeListingArrivesWhole) {
  std::vector<FakeServer> many;
  many.reserve(40);
  for (int i = 0; i < 40; ++i)
    many.push_back({.name = std::string("s").append(std::to_string(i)),
                    .description = std::string(100, static_cast<char>('a' + i % 26))});
  FakeGateway gw(many);
  auto servers = listServers(http::DefaultClient(), gw.base_url());
  ASSERT_TRUE(servers.ok()) << servers.error().text();
  ASSERT_EQ(servers->size(), 40u);
  EXPECT_EQ((*servers)[39].name(), "s39");
  EXPECT_EQ((*servers)[39].description(), std::string(100, 'n'));
  ASSERT_EQ(gw.requests().size(), 1u);
  EXPECT_NE(gw.requests()[0].Header("Accept-Encoding").find("gzip"), std::string::npos);

  // It did arrive gzipped.
  http::Request raw;
  raw.method = "POST";
  raw.url = gw.base_url() + "/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers";
  raw.headers.Set("Content-Type", "application/proto");
  raw.headers.Set("Accept-Encoding", "gzip");
  auto response = http::DefaultClient().Do(raw);
  ASSERT_TRUE(response.ok()) << response.error().text();
  EXPECT_EQ(response->headers.Get("Content-Encoding"), "gzip");
}

TEST(ListServers, ErrorsCarryThePrefixAndTheCause) {
  FakeGateway gw({}, "t");
  auto refused = listServers(http::DefaultClient(), gw.base_url());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text().rfind("listing MCP servers: unauthenticated", 0), 0u) << refused.error().text();
  auto missing = listServers(http::DefaultClient(), gw.base_url() + "/nothing-here");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "listing MCP servers: unimplemented: 404 Not Found");
}

namespace api = quorlin::api::vyn::v1alpha1;

// A listing with everything a server can hold: tools with every field, nested configurations,
// times, a second server and a page token.
std::string sampleListing() {
  api::ListMCPServersResponse r;
  auto* s = r.add_mcp_servers();
  s->set_name("big");
  s->set_description("A big server.");
  s->set_enabled(true);
  s->set_url("http://x/mcp");
  s->set_type(api::MCP_SERVER_TYPE_REMOTE);
  s->mutable_remote()->set_url("https://remote/");
  s->mutable_remote()->mutable_auth_config()->mutable_static_key()->set_key_ref("KEY");
  s->mutable_created_at()->set_seconds(1700000000);
  for (int i = 0; i < 3; ++i) {
    auto* t = s->add_tools();
    t->set_name("tool" + std::to_string(i));
    t->set_description("Does \xc3\xa9 things.");
    t->set_input_schema(R"({"type":"object"})");
  }
  auto* o = r.add_mcp_servers();
  o->set_name("other");
  o->add_tools()->set_name("t");
  r.set_next_page_token("next");
  return r.SerializeAsString();
}

// The listing is read without its tools, and for every body, well-formed or not, exactly as its
// parsing reads it: each byte of a sample changed to values that matter to the wire format
// (continuation bits, wire types, lengths, invalid UTF-8), bodies cut short, and encodings the
// reader leaves to the parsing (unknown fields in a tool, groups, overlong tags).
TEST(ParseListing, AcceptsAndReadsExactlyWhatItsParsingDoes) {
  const std::string sample = sampleListing();
  std::vector<std::string> bodies = {sample, "", std::string("\x0a\x00", 2)};
  for (std::size_t i = 0; i < sample.size(); ++i) {
    for (unsigned char b : {0x00, 0x01, 0x02, 0x07, 0x08, 0x0b, 0x32, 0x7f, 0x80, 0xc3, 0xff}) {
      std::string body = sample;
      body[i] = static_cast<char>(b);
      bodies.push_back(body);
    }
    bodies.push_back(sample.substr(0, i));
  }
  // A tool with a field of its own, a tool field sent as a number, a group, an overlong tag.
  const std::string more[] = {
      std::string("\x0a\x08\x12\x01s\x32\x03\x20\x01\x08", 10) + std::string("\x0a\x04\x32\x02\x08\x01", 6),
      std::string("\x0a\x04\x30\x05\x38\x01", 6),
      std::string("\x0a\x05\x12\x01s\x33\x34", 6),
      std::string("\x8a\x00\x06\x12\x01s\x38\x01", 8),
      std::string("\x0a\x07\xb2\x00\x03\x0a\x01t\x38\x01", 10),
      std::string("\x0a\x05\x32\x03\x0a\x01\xff", 7),
  };
  bodies.insert(bodies.end(), std::begin(more), std::end(more));
  int read = 0;
  for (const auto& body : bodies) {
    const std::string want = ReadWithoutTools(body, ParseWholeListing);
    ASSERT_EQ(ReadWithoutTools(body, parseListingWithoutTools), want) << ::testing::PrintToString(body);
    read += want != "fails";
  }
  EXPECT_GT(read, 100);  // the changed samples are not all refused
  api::ListMCPServersResponse m;
  ASSERT_TRUE(parseListingWithoutTools(sample, &m));
  ASSERT_EQ(m.mcp_servers_size(), 2);
  EXPECT_EQ(m.mcp_servers(0).tools_size(), 0);
  EXPECT_EQ(m.mcp_servers(0).remote().auth_config().static_key().key_ref(), "KEY");
  EXPECT_EQ(m.next_page_token(), "next");
}

}  // namespace
}  // namespace zorv::app
