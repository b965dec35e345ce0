// The generated Connect clients of the gateway API: one client per method, in the service's
// method order, each with its procedure URL and method descriptor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorlin/api/vyn/v1alpha1/llm_provider.connect.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.connect.h"
#include "quorlin/api/vyn/v1alpha1/oauth_connection.connect.h"
#include "quorlin/api/vyn/v1alpha1/oauth_provider.connect.h"
#include "quorlin/api/vyn/v1alpha1/token_vault_admin.connect.h"

namespace quorlin::api::vyn::v1alpha1 {
namespace {

// Procedure URLs and schemas of a client's methods, in order, as "URL schema".
template <class Client>
std::vector<std::string> Procedures(const Client& client) {
  std::vector<std::string> out;
  for (const ::zorv::connect::UnaryClient& method : client.procedures()) {
    // A method without a schema adds a placeholder, so it shows up as a differing string in the
    // comparison and not as a null dereference.
    out.push_back(method.url() + " " + (method.schema() ? method.schema()->full_name() : "<no schema>"));
  }
  return out;
}

std::vector<std::string> Expected(const std::string& base, const std::string& service,
                                  const std::vector<std::string>& methods) {
  std::vector<std::string> out;
  out.reserve(methods.size());
  for (const std::string& m : methods) {
    out.push_back(base + "/quorlin.api.vyn.v1alpha1." + service + "/" + m + " quorlin.api.vyn.v1alpha1." + service +
                  "." + m);
  }
  return out;
}

TEST(Clients, MCPServerServiceProceduresInOrder) {
  // The order is part of the check: the generated methods pick their entry in procedures() by
  // index, so two swapped entries would send a call to the wrong procedure.
  const std::vector<std::string> methods = {"CreateMCPServer", "GetMCPServer",    "ListMCPServers",
                                            "UpdateMCPServer", "DeleteMCPServer", "ListManagedMCPTypes"};
  struct Case {
    std::string base_url;
    std::string trimmed;
  };
  // Every trailing "/" goes; a path in the base URL stays in front of the procedure path.
  for (const Case& c : {Case{"http://localhost:8090///", "http://localhost:8090"},
                        Case{"http://localhost:8090", "http://localhost:8090"},
                        Case{"http://localhost:8090/gw/", "http://localhost:8090/gw"},
                        Case{"127.0.0.1:8090", "127.0.0.1:8090"}, Case{"", ""}}) {
    // A null http::Client will do because the clients are only built and read here, with no call
    // made. The base URL is not checked at construction either, so the one without a scheme is
    // kept as it is, and the empty one leaves just the path, starting with "/".
    EXPECT_EQ(Procedures(NewMCPServerServiceClient(nullptr, c.base_url)),
              Expected(c.trimmed, "MCPServerService", methods))
        << c.base_url;
  }
}

TEST(Clients, SchemasAreTheMethodsOfTheService) {
  MCPServerServiceClient client = NewMCPServerServiceClient(nullptr, "http://gw");
  // Index 2 is ListMCPServers, the third method of the service.
  const google::protobuf::MethodDescriptor* list = client.procedures()[2].schema();
  ASSERT_NE(list, nullptr);
  // Descriptors are compared by address, so the schema has to come from the same descriptor pool
  // as the generated message classes; an equal name would not be enough.
  EXPECT_EQ(list->input_type(), ListMCPServersRequest::descriptor());
  EXPECT_EQ(list->output_type(), ListMCPServersResponse::descriptor());
}

// The base has a path of its own, "/api", which must survive in front of each procedure. Only the
// first client gets a trailing slash, and all are held to the same trimmed base.
TEST(Clients, OtherServicesProceduresInOrder) {
  const std::string base = "https://gw.example/api";
  EXPECT_EQ(
      Procedures(NewLLMProviderServiceClient(nullptr, base + "/")),
      Expected(base, "LLMProviderService",
               {"CreateLLMProvider", "GetLLMProvider", "ListLLMProviders", "UpdateLLMProvider", "DeleteLLMProvider"}));
  EXPECT_EQ(Procedures(NewOAuthProviderServiceClient(nullptr, base)),
            Expected(base, "OAuthProviderService",
                     {"CreateOAuthProvider", "GetOAuthProvider", "ListOAuthProviders", "UpdateOAuthProvider",
                      "DeleteOAuthProvider"}));
  EXPECT_EQ(Procedures(NewOAuthConnectionServiceClient(nullptr, base)),
            Expected(base, "OAuthConnectionService",
                     {"Authorize", "Callback", "ListConnections", "GetConnection", "RevokeConnection"}));
  EXPECT_EQ(
      Procedures(NewTokenVaultAdminServiceClient(nullptr, base)),
      Expected(base, "TokenVaultAdminService", {"ListAllConnections", "AdminRevokeConnection", "RotateEncryptionKey"}));
}

}  // namespace
}  // namespace quorlin::api::vyn::v1alpha1
