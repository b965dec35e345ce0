// The generated MCPServerService client against the development gateway (connect-node): every one
// of the six methods reaches its procedure and decodes its response, through a base URL with
// trailing slashes.
#include <gtest/gtest.h>

#include <string>

#include "http/http.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.connect.h"
#include "support/devgateway/devgateway.h"

namespace quorlin::api::vyn::v1alpha1 {
namespace {

// Wraps a message in a Connect request and leaves the rest of the request at its defaults. The
// message comes in by value, so a named one such as get is copied and can be sent again later,
// while a temporary is moved through without a copy.
template <class M>
::zorv::connect::Request<M> RequestOf(M message) {
  ::zorv::connect::Request<M> request;
  request.message = std::move(message);
  return request;
}

// The calls share one gateway and depend on their order: create makes the server that get, list
// and update look for, and the last get needs the delete before it.
TEST(ClientsAgainstGateway, EveryMCPServerServiceMethodRoundTrips) {
  // Starting with no servers and one managed type is what makes the exact sizes of 1 further down
  // hold.
  auto gateway = ::zorv::testing::DevGateway::Start(
      R"({"managedTypes": ["type.googleapis.com/example.v1.Managed"], "servers": []})");
  ASSERT_TRUE(gateway.ok()) << gateway.error().text();
  MCPServerServiceClient client =
      NewMCPServerServiceClient(&::zorv::http::DefaultClient(), (*gateway)->base_url() + "///");

  CreateMCPServerRequest create;
  create.mutable_mcp_server()->set_name("made");
  create.mutable_mcp_server()->set_enabled(true);
  create.mutable_mcp_server()->mutable_remote()->set_url("https://mcp.example/mcp");
  create.mutable_mcp_server()->mutable_remote()->set_transport(MCP_TRANSPORT_STREAMABLE_HTTP);
  auto created = client.CreateMCPServer(RequestOf(create));
  ASSERT_TRUE(created.ok()) << created.error().text();
  EXPECT_EQ(created->message.mcp_server().remote().url(), "https://mcp.example/mcp");
  EXPECT_FALSE(created->message.ValidateAll().has_value());

  GetMCPServerRequest get;
  get.set_name("made");
  auto got = client.GetMCPServer(RequestOf(get));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_TRUE(got->message.mcp_server().enabled());

  auto listed = client.ListMCPServers(RequestOf(ListMCPServersRequest()));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  ASSERT_EQ(listed->message.mcp_servers_size(), 1);
  EXPECT_EQ(listed->message.mcp_servers(0).name(), "made");

  UpdateMCPServerRequest update;
  update.mutable_mcp_server()->set_name("made");
  update.mutable_mcp_server()->set_enabled(false);
  // The mask names enabled as the field to change. The create call set it to true, so reading
  // false afterwards shows that the update took effect.
  update.mutable_update_mask()->add_paths("enabled");
  auto updated = client.UpdateMCPServer(RequestOf(update));
  ASSERT_TRUE(updated.ok()) << updated.error().text();
  EXPECT_FALSE(updated->message.mcp_server().enabled());

  DeleteMCPServerRequest remove;
  remove.set_name("made");
  auto removed = client.DeleteMCPServer(RequestOf(remove));
  ASSERT_TRUE(removed.ok()) << removed.error().text();
  // Sends the same get message as before the delete. It must now fail, with the code not_found in
  // front of the message about the server.
  auto gone = client.GetMCPServer(RequestOf(get));
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().text(), "not_found: mcp server \"made\" not found");

  auto types = client.ListManagedMCPTypes(RequestOf(ListManagedMCPTypesRequest()));
  ASSERT_TRUE(types.ok()) << types.error().text();
  ASSERT_EQ(types->message.types_size(), 1);
  EXPECT_EQ(types->message.types(0).type_url(), "type.googleapis.com/example.v1.Managed");
}

}  // namespace
}  // namespace quorlin::api::vyn::v1alpha1
