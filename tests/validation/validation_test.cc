// Validate()/ValidateAll() on the gateway API package. A C++ message cannot name a oneof case
// without holding its value, so no message of this package can fail; the failure texts are checked
// on the error values the generated code builds, with the package's own names.
#include "zorvgen/validation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "quorlin/api/vyn/v1alpha1/llm_provider.pb.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"
#include "quorlin/api/vyn/v1alpha1/oauth_connection.pb.h"
#include "quorlin/api/vyn/v1alpha1/oauth_provider.pb.h"
#include "quorlin/api/vyn/v1alpha1/token_vault_admin.pb.h"

namespace quorlin::api::vyn::v1alpha1 {
namespace {

using ::zorv::validation::kEmbeddedReason;
using ::zorv::validation::kTypedNilReason;
using ::zorv::validation::MultiError;
using ::zorv::validation::ValidationError;

// Messages from every file, nested ones and those with failing checks among them.
using Sample = std::tuple<MCPServer, MCPServerCreate, MCPServerUpdate, CreateMCPServerRequest, ListMCPServersResponse,
                          MCPAuthConfig, RemoteMCPConfig, ListManagedMCPTypesRequest, LLMProvider, BedrockConfig,
                          BedrockConfig::StaticCredentials, ListLLMProvidersRequest::Filter, ListLLMProvidersResponse,
                          OAuthProvider, ListOAuthProvidersResponse, Connection, ListConnectionsResponse,
                          AdminConnection, RotateEncryptionKeyResponse>;

// Checks one message type in both forms of each call: the static one, where a null pointer stands
// for an absent message and passes, and the member one on a default instance. The trace adds the
// type's full name to a failure, since the same four lines run for every type in Sample.
template <class M>
void ExpectAbsentAndDefaultPass() {
  SCOPED_TRACE(M::descriptor()->full_name());
  EXPECT_FALSE(M::Validate(nullptr).has_value());
  EXPECT_FALSE(M::ValidateAll(nullptr).has_value());
  EXPECT_FALSE(M().Validate().has_value());
  EXPECT_FALSE(M().ValidateAll().has_value());
}

TEST(Validation, AbsentAndDefaultMessagesPass) {
  // The tuple's values serve only to carry their types: the lambda takes them by value, so
  // decltype(m) is the plain message class, and the fold runs the check once per element. Adding a
  // type to Sample is enough to cover it.
  std::apply([](auto... m) { (ExpectAbsentAndDefaultPass<decltype(m)>(), ...); }, Sample{});
}

// Filled trees reach every nested check (oneof cases, singular and repeated messages) and pass.
TEST(Validation, WellFormedTreesPass) {
  ListMCPServersResponse servers;
  MCPServer* remote = servers.add_mcp_servers();
  // Each mutable_ call creates the message it returns, so this one chain leaves a filled path from
  // the server down to the injection, with every level present but empty.
  remote->mutable_remote()->mutable_auth_config()->mutable_user_oauth()->mutable_injection();
  remote->add_tools()->set_name("echo");
  // The second server takes the other backend case, managed, so that both branches of the oneof
  // are walked within one list.
  servers.add_mcp_servers()->mutable_managed()->mutable_auth_config()->mutable_static_key();
  servers.add_mcp_servers();  // no backend: the oneof's required rule is not evaluated here
  EXPECT_FALSE(servers.Validate().has_value());
  EXPECT_FALSE(servers.ValidateAll().has_value());

  CreateLLMProviderRequest create;
  create.mutable_llm_provider()->mutable_bedrock_config()->mutable_assume_role();
  EXPECT_FALSE(create.Validate().has_value());
  EXPECT_FALSE(create.ValidateAll().has_value());
}

// The schema's content rules (lengths, patterns, required, CEL) are for the serving side.
TEST(Validation, ContentRulesAreNotEvaluated) {
  // Four messages, each odd in its own way: no name, a name in capitals, no provider config, and a
  // key reference in lower case. All of them have to pass.
  LLMProviderCreate empty_name;
  empty_name.mutable_openai_config();
  LLMProviderCreate upper_case_name;
  upper_case_name.set_name("UPPER");
  upper_case_name.mutable_anthropic_config();
  LLMProviderCreate no_config;
  no_config.set_name("ok");
  LLMProviderCreate lower_case_key_ref;
  lower_case_key_ref.set_name("ok");
  lower_case_key_ref.mutable_openai_config()->set_api_key_ref("lower_case");
  for (const LLMProviderCreate& m : {empty_name, upper_case_name, no_config, lower_case_key_ref}) {
    EXPECT_FALSE(m.Validate().has_value()) << m.ShortDebugString();
    EXPECT_FALSE(m.ValidateAll().has_value()) << m.ShortDebugString();
  }

  OAuthProvider provider;
  provider.set_name("Not A Valid Name");
  provider.set_authorization_endpoint("ftp://x");
  (*provider.mutable_extra_auth_params())["k"] = "";
  // One second before the Unix epoch, set directly in the nested timestamp.
  provider.mutable_created_at()->set_seconds(-1);
  EXPECT_FALSE(provider.Validate().has_value());
  EXPECT_FALSE(provider.ValidateAll().has_value());
  Connection connection;
  connection.set_provider_name("");
  // The connection is checked as an element of a list, so the pass also covers the walk into
  // repeated fields.
  ListConnectionsResponse connections;
  *connections.add_connections() = connection;
  EXPECT_FALSE(connections.Validate().has_value());
  EXPECT_FALSE(connections.ValidateAll().has_value());
}

// The texts of a CreateMCPServerRequest whose mcp_server.backend names the remote case without a value.
TEST(ValidationErrors, NestedCauseTexts) {
  // The outer error comes first, then " | caused by: " and the cause's own text. Fields appear in
  // the form "McpServer", not as the proto's mcp_server.
  const std::string expected =
      "invalid CreateMCPServerRequest.McpServer: embedded message failed validation | caused by: "
      "invalid MCPServerCreate.Backend: oneof value cannot be a typed-nil";
  ValidationError inner("MCPServerCreate", "Backend", std::string(kTypedNilReason));
  // A single error whose cause is directly another single error. The cause is held through a
  // shared pointer to const, so it is handed over as a copy of inner, which stays usable for the
  // second half of the test.
  ValidationError stop("CreateMCPServerRequest", "McpServer", std::string(kEmbeddedReason),
                       std::make_shared<const ValidationError>(inner));
  EXPECT_EQ(stop.Error(), expected);
  EXPECT_EQ(stop.ErrorName(), "CreateMCPServerRequestValidationError");

  // The same failure as lists: a MultiError with one entry, whose cause is again a MultiError with
  // one entry. A list of one adds nothing to the text, so the result must equal that of the single
  // errors; only ErrorName tells the two apart.
  MultiError collect("CreateMCPServerRequest",
                     {ValidationError("CreateMCPServerRequest", "McpServer", std::string(kEmbeddedReason),
                                      std::make_shared<const MultiError>("MCPServerCreate", std::vector{inner}))});
  EXPECT_EQ(collect.Error(), expected);
  EXPECT_EQ(collect.ErrorName(), "CreateMCPServerRequestMultiError");
  // The inner failure is the cause of the one entry and does not count as a second.
  EXPECT_EQ(collect.AllErrors().size(), 1u);
}

// ListMCPServersResponse whose first and third servers name a backend case without a value.
TEST(ValidationErrors, TwoFailuresJoined) {
  // Makes a new cause on each call, so the two entries below do not share one object.
  auto server_error = [] {
    return std::make_shared<const MultiError>(
        "MCPServer", std::vector{ValidationError("MCPServer", "Backend", std::string(kTypedNilReason))});
  };
  // Indexed puts the element's position into the field name, counted from 0: the third server
  // becomes "McpServers[2]". Leaving out index 1 shows that the number is the place in the list
  // and not a count of failures.
  MultiError all("ListMCPServersResponse",
                 {ValidationError("ListMCPServersResponse", ::zorv::validation::Indexed("McpServers", 0),
                                  std::string(kEmbeddedReason), server_error()),
                  ValidationError("ListMCPServersResponse", ::zorv::validation::Indexed("McpServers", 2),
                                  std::string(kEmbeddedReason), server_error())});
  // Entries are joined by "; " in the order given, and each keeps its own cause directly behind
  // it.
  EXPECT_EQ(all.Error(),
            "invalid ListMCPServersResponse.McpServers[0]: embedded message failed validation | caused by: "
            "invalid MCPServer.Backend: oneof value cannot be a typed-nil; "
            "invalid ListMCPServersResponse.McpServers[2]: embedded message failed validation | caused by: "
            "invalid MCPServer.Backend: oneof value cannot be a typed-nil");
}

// Reads the parts of an error one by one, where the tests above compare whole texts.
TEST(ValidationErrors, BedrockCredentialsCauseAndNames) {
  ValidationError error(
      "LLMProvider", "BedrockConfig", std::string(kEmbeddedReason),
      std::make_shared<const ValidationError>("BedrockConfig", "Credentials", std::string(kTypedNilReason)));
  EXPECT_EQ(error.Field(), "BedrockConfig");
  EXPECT_EQ(error.Reason(), "embedded message failed validation");
  // Fatal on null, because the next line dereferences the cause.
  ASSERT_NE(error.Cause(), nullptr);
  EXPECT_EQ(error.Cause()->Error(), "invalid BedrockConfig.Credentials: oneof value cannot be a typed-nil");
  EXPECT_EQ(error.ErrorName(), "LLMProviderValidationError");
  // No map key is involved in this error, so the flag is false and the text must not contain the
  // "key for " wording.
  EXPECT_FALSE(error.Key());
  EXPECT_EQ(error.Error().find("key for "), std::string::npos);
}

}  // namespace
}  // namespace quorlin::api::vyn::v1alpha1
