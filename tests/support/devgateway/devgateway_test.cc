#include "support/devgateway/devgateway.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace zorv::testing {
namespace {

int PortOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// One HTTP/1.1 exchange over a plain socket; the empty string when nothing listens.
std::string Exchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) response.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return response;
}

std::string ListServers(int port) {
  return Exchange(port,
                  "POST /quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                  "Connection: close\r\n\r\n{}");
}

TEST(DevGatewayFixture, StartsServesAndStops) {
  int port = 0;
  {
    auto gw = DevGateway::Start(R"({"requestLog": "requests.jsonl",
                                    "servers": [{"name": "kitchen", "serve": {"tools": "kitchen"}}]})");
    ASSERT_TRUE(gw.ok()) << gw.error().text();
    const std::string url = (*gw)->base_url();
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    port = PortOf(url);

    std::string response = ListServers(port);
    EXPECT_NE(response.find("HTTP/1.1 200"), std::string::npos) << response;
    EXPECT_NE(response.find("\"kitchen\""), std::string::npos) << response;

    std::ifstream log((*gw)->Path("requests.jsonl"));
    std::string first;
    std::getline(log, first);
    EXPECT_NE(first.find("ListMCPServers"), std::string::npos) << first;
  }
  // The destructor has stopped it: nothing answers on the port any more.
  EXPECT_EQ(ListServers(port), "");
}

TEST(DevGatewayFixture, ReportsWhyTheGatewayDidNotStart) {
  auto gw = DevGateway::Start(R"({"servers": [{"name": "Not A Name"}]})");
  ASSERT_FALSE(gw.ok());
  EXPECT_NE(gw.error().text().find("stopped before announcing its URL (exited with status 1)"), std::string::npos)
      << gw.error().text();
  EXPECT_NE(gw.error().text().find("servers[0].name must match"), std::string::npos) << gw.error().text();
}

TEST(DevGatewayFixture, TempDirWritesAndCleansUp) {
  std::string path;
  {
    TempDir dir;
    path = dir.Write("a/b.txt", "x");
    std::ifstream in(path);
    std::string s;
    in >> s;
    EXPECT_EQ(s, "x");
  }
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
}  // namespace zorv::testing
