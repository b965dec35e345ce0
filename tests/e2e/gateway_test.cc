// listServers against a control plane that answers as connect-node does.
#include "zorv/gateway.h"

#include <gtest/gtest.h>

#include "support/fakegateway/fake_gateway.h"

namespace zorv::app {
namespace {

using testing::FakeGateway;
using testing::FakeServer;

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
    many.push_back({.name = "s" + std::to_string(i), .description = std::string(100, static_cast<char>('a' + i % 26))});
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

}  // namespace
}  // namespace zorv::app
