// listServers against the development gateway's control plane (connect-node).
#include "zorv/gateway.h"

#include <gtest/gtest.h>

#include "support/devgateway/devgateway.h"

namespace zorv::app {
namespace {

TEST(ListServers, KeepsEnabledServersInOrder) {
  auto gw = testing::DevGateway::Start(R"({"servers": [
    {"name": "c", "description": "C."}, {"name": "b", "enabled": false}, {"name": "a", "url": "http://a/"}]})");
  ASSERT_TRUE(gw.ok()) << gw.error().text();
  auto servers = listServers(http::DefaultClient(), (*gw)->base_url() + "///");
  ASSERT_TRUE(servers.ok()) << servers.error().text();
  ASSERT_EQ(servers->size(), 2u);
  EXPECT_EQ((*servers)[0].name(), "c");
  EXPECT_EQ((*servers)[0].description(), "C.");
  EXPECT_EQ((*servers)[1].name(), "a");
  EXPECT_EQ((*servers)[1].url(), "http://a/");

  auto none = testing::DevGateway::Start(R"({"servers": []})");
  ASSERT_TRUE(none.ok()) << none.error().text();
  auto empty = listServers(http::DefaultClient(), (*none)->base_url());
  ASSERT_TRUE(empty.ok()) << empty.error().text();
  EXPECT_TRUE(empty->empty());
}

// connect-node gzips answers of 1 KiB and more when the client accepts gzip.
TEST(ListServers, LargeListingArrivesWhole) {
  std::string config = R"({"servers": [)";
  for (int i = 0; i < 40; ++i) {
    config += std::string(i ? "," : "") + R"({"name": "s)" + std::to_string(i) + R"(", "description": ")" +
              std::string(100, 'a' + i % 26) + R"("})";
  }
  config += "]}";
  auto gw = testing::DevGateway::Start(config);
  ASSERT_TRUE(gw.ok()) << gw.error().text();
  auto servers = listServers(http::DefaultClient(), (*gw)->base_url());
  ASSERT_TRUE(servers.ok()) << servers.error().text();
  ASSERT_EQ(servers->size(), 40u);
  EXPECT_EQ((*servers)[39].name(), "s39");
  EXPECT_EQ((*servers)[39].description(), std::string(100, 'n'));
}

TEST(ListServers, ErrorsCarryThePrefixAndTheCause) {
  auto gw = testing::DevGateway::Start(R"({"token": "t", "servers": []})");
  ASSERT_TRUE(gw.ok()) << gw.error().text();
  auto refused = listServers(http::DefaultClient(), (*gw)->base_url());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text().rfind("listing MCP servers: unauthenticated", 0), 0u) << refused.error().text();
  auto missing = listServers(http::DefaultClient(), (*gw)->base_url() + "/nothing-here");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "listing MCP servers: unimplemented: 404 Not Found");
}

}  // namespace
}  // namespace zorv::app
