// Compares the compiled gateway API schema with a transcription of its published tables: every
// message's fields (number, name, type, label, oneof, JSON name), the standard and custom validation
// rules, the field behaviours, the services with their authorization options, and what each file
// declares in which order. A slip in a .proto file shows here as a one-line difference.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "api/schema_walk.h"
#include "buf/validate/validate.pb.h"
#include "google/api/field_behavior.pb.h"
#include "quorlin/api/common/v1/kafka_api_key.pb.h"
#include "quorlin/api/common/v1/options.pb.h"
#include "quorlin/api/common/v1/schema_registry.pb.h"

namespace zorv::api_test {
namespace {

namespace pb = google::protobuf;

// One row of the field table: a message and the exact text that FieldRows must give for it. A
// field's text holds its number, name, label if repeated, type, JSON name and, for a oneof member,
// the oneof. "5 user_oauth UserOAuthAuth json=userOauth oneof=auth" is one such text. Spacing
// counts, since the strings are compared whole.
struct MessageFields {
  // The name without its package, with nested messages joined to their parent by a dot, as in
  // "BedrockConfig.AssumeRole". It serves as the argument of FindMessage and is also compared with
  // what ShortName returns, so it must have the form that both use.
  const char* message;
  // Held in declaration order, not in number order: MCPServer lists 12, 13 and 14 before the oneof
  // members 10 and 11. An empty list is a claim too, namely that the message has no fields, as for
  // NoAuth.
  std::vector<std::string> fields;
};

// Maps appear as one field here; their entry messages are checked on their own in api_test.
const MessageFields kFields[] = {
    {"MethodAuthorization",
     {
         "1 resource_type string json=resourceType",
         "2 id_getter_cel string json=idGetterCel",
         "3 permission string json=permission",
         "4 skip bool json=skip",
     }},
    {"CollectionAuthorization",
     {
         "1 collection_getter_cel string json=collectionGetterCel",
         "2 each MethodAuthorization json=each",
     }},
    {"SchemaRegistryOptions",
     {
         "1 subject string json=subject",
     }},
    {"MCPAuthConfig",
     {
         "1 token_passthrough TokenPassthroughAuth json=tokenPassthrough oneof=auth",
         "2 oauth OAuthAuth json=oauth oneof=auth",
         "3 static_key StaticKeyAuth json=staticKey oneof=auth",
         "4 none NoAuth json=none oneof=auth",
         "5 user_oauth UserOAuthAuth json=userOauth oneof=auth",
     }},
    {"TokenPassthroughAuth", {}},
    {"NoAuth", {}},
    {"OAuthAuth",
     {
         "1 client_id string json=clientId",
         "2 client_secret_ref string json=clientSecretRef",
         "3 token_url string json=tokenUrl",
         "4 scopes repeated string json=scopes",
     }},
    {"StaticKeyAuth",
     {
         "1 key_ref string json=keyRef",
         "2 header_name string json=headerName",
     }},
    {"UserOAuthAuth",
     {
         "1 provider_name string json=providerName",
         "2 required_scopes repeated string json=requiredScopes",
         "3 injection TokenInjection json=injection",
     }},
    {"TokenInjection",
     {
         "1 header_name string json=headerName",
         "2 header_prefix string json=headerPrefix",
     }},
    {"MCPTool",
     {
         "1 name string json=name",
         "2 description string json=description",
         "3 input_schema string json=inputSchema",
     }},
    {"RemoteMCPConfig",
     {
         "1 url string json=url",
         "2 transport MCPTransport json=transport",
         "3 auth_config MCPAuthConfig json=authConfig",
     }},
    {"ManagedMCPConfig",
     {
         "1 config google.protobuf.Any json=config",
         "2 auth_config MCPAuthConfig json=authConfig",
     }},
    {"ManagedMCPType",
     {
         "1 type_url string json=typeUrl",
     }},
    {"MCPServer",
     {
         "2 name string json=name",
         "3 type MCPServerType json=type",
         "6 tools repeated MCPTool json=tools",
         "7 enabled bool json=enabled",
         "8 created_at google.protobuf.Timestamp json=createdAt",
         "9 updated_at google.protobuf.Timestamp json=updatedAt",
         "12 url string json=url",
         "13 credential_mode CredentialMode json=credentialMode",
         "14 description string json=description",
         "10 remote RemoteMCPConfig json=remote oneof=backend",
         "11 managed ManagedMCPConfig json=managed oneof=backend",
     }},
    {"MCPServerCreate",
     {
         "1 name string json=name",
         "2 enabled bool json=enabled",
         "5 description string json=description",
         "6 credential_mode CredentialMode json=credentialMode",
         "3 remote RemoteMCPConfig json=remote oneof=backend",
         "4 managed ManagedMCPConfig json=managed oneof=backend",
     }},
    {"MCPServerUpdate",
     {
         "1 name string json=name",
         "2 enabled bool json=enabled",
         "5 description string json=description",
         "6 credential_mode CredentialMode json=credentialMode",
         "3 remote RemoteMCPConfig json=remote oneof=backend",
         "4 managed ManagedMCPConfig json=managed oneof=backend",
     }},
    {"CreateMCPServerRequest",
     {
         "1 mcp_server MCPServerCreate json=mcpServer",
     }},
    {"CreateMCPServerResponse",
     {
         "1 mcp_server MCPServer json=mcpServer",
     }},
    {"GetMCPServerRequest",
     {
         "1 name string json=name",
     }},
    {"GetMCPServerResponse",
     {
         "1 mcp_server MCPServer json=mcpServer",
     }},
    {"ListMCPServersRequest",
     {
         "1 filter ListMCPServersRequest.Filter json=filter",
         "2 page_size int32 json=pageSize",
         "3 page_token string json=pageToken",
     }},
    {"ListMCPServersRequest.Filter",
     {
         "1 name_contains string json=nameContains",
     }},
    {"ListMCPServersResponse",
     {
         "1 mcp_servers repeated MCPServer json=mcpServers",
         "2 next_page_token string json=nextPageToken",
     }},
    {"UpdateMCPServerRequest",
     {
         "1 mcp_server MCPServerUpdate json=mcpServer",
         "2 update_mask google.protobuf.FieldMask json=updateMask",
     }},
    {"UpdateMCPServerResponse",
     {
         "1 mcp_server MCPServer json=mcpServer",
     }},
    {"DeleteMCPServerRequest",
     {
         "1 name string json=name",
     }},
    {"DeleteMCPServerResponse", {}},
    {"ListManagedMCPTypesRequest", {}},
    {"ListManagedMCPTypesResponse",
     {
         "1 types repeated ManagedMCPType json=types",
     }},
    {"KeySetPageToken",
     {
         "1 key string json=key",
         "2 value_greater_equal string json=valueGreaterEqual",
     }},
    {"LintHint",
     {
         "1 line int32 json=line",
         "2 column int32 json=column",
         "3 hint string json=hint",
         "4 lint_type string json=lintType",
     }},
    {"Money",
     {
         "1 amount string json=amount",
         "2 currency Currency json=currency",
     }},
    {"AttemptInfo",
     {
         "1 attempts repeated AttemptInfo.Attempt json=attempts",
     }},
    {"AttemptInfo.Attempt",
     {
         "1 number int32 json=number",
         "2 status google.rpc.Status json=status",
     }},
    {"ExternalError",
     {
         "1 message string json=message",
         "2 details repeated google.protobuf.Any json=details",
     }},
    {"ErrorStatus",
     {
         "1 code google.rpc.Code json=code",
         "2 message string json=message",
         "3 details repeated google.protobuf.Any json=details",
     }},
    {"LLMProvider",
     {
         "2 name string json=name",
         "3 display_name string json=displayName",
         "4 type LLMProviderType json=type",
         "7 models repeated string json=models",
         "8 enabled bool json=enabled",
         "9 created_at google.protobuf.Timestamp json=createdAt",
         "10 updated_at google.protobuf.Timestamp json=updatedAt",
         "11 url string json=url",
         "13 openai_config OpenAIConfig json=openaiConfig oneof=provider_config",
         "14 anthropic_config AnthropicConfig json=anthropicConfig oneof=provider_config",
         "15 google_config GoogleConfig json=googleConfig oneof=provider_config",
         "12 bedrock_config BedrockConfig json=bedrockConfig oneof=provider_config",
     }},
    {"LLMProviderCreate",
     {
         "1 name string json=name",
         "2 display_name string json=displayName",
         "4 models repeated string json=models",
         "5 enabled bool json=enabled",
         "6 openai_config OpenAIConfig json=openaiConfig oneof=provider_config",
         "7 anthropic_config AnthropicConfig json=anthropicConfig oneof=provider_config",
         "8 google_config GoogleConfig json=googleConfig oneof=provider_config",
         "9 bedrock_config BedrockConfig json=bedrockConfig oneof=provider_config",
     }},
    {"LLMProviderUpdate",
     {
         "1 name string json=name",
         "2 display_name string json=displayName",
         "3 models repeated string json=models",
         "4 enabled bool json=enabled",
         "5 openai_config OpenAIConfig json=openaiConfig oneof=provider_config",
         "6 anthropic_config AnthropicConfig json=anthropicConfig oneof=provider_config",
         "7 google_config GoogleConfig json=googleConfig oneof=provider_config",
         "8 bedrock_config BedrockConfig json=bedrockConfig oneof=provider_config",
     }},
    {"OpenAIConfig",
     {
         "1 base_url string json=baseUrl",
         "2 api_key_ref string json=apiKeyRef",
     }},
    {"AnthropicConfig",
     {
         "1 base_url string json=baseUrl",
         "2 api_key_ref string json=apiKeyRef",
         "3 authorization_passthrough bool json=authorizationPassthrough",
     }},
    {"GoogleConfig",
     {
         "1 base_url string json=baseUrl",
         "2 api_key_ref string json=apiKeyRef",
     }},
    {"BedrockConfig",
     {
         "1 region string json=region",
         "2 base_url string json=baseUrl",
         "3 static_credentials BedrockConfig.StaticCredentials json=staticCredentials oneof=credentials",
         "4 assume_role BedrockConfig.AssumeRole json=assumeRole oneof=credentials",
     }},
    {"BedrockConfig.StaticCredentials",
     {
         "1 access_key_id_ref string json=accessKeyIdRef",
         "2 secret_access_key_ref string json=secretAccessKeyRef",
     }},
    {"BedrockConfig.AssumeRole",
     {
         "1 role_arn string json=roleArn",
         "2 external_id string json=externalId",
         "3 session_name string json=sessionName",
     }},
    {"CreateLLMProviderRequest",
     {
         "1 llm_provider LLMProviderCreate json=llmProvider",
     }},
    {"CreateLLMProviderResponse",
     {
         "1 llm_provider LLMProvider json=llmProvider",
     }},
    {"GetLLMProviderRequest",
     {
         "1 name string json=name",
     }},
    {"GetLLMProviderResponse",
     {
         "1 llm_provider LLMProvider json=llmProvider",
     }},
    {"ListLLMProvidersRequest",
     {
         "1 filter ListLLMProvidersRequest.Filter json=filter",
         "2 page_size int32 json=pageSize",
         "3 page_token string json=pageToken",
     }},
    {"ListLLMProvidersRequest.Filter",
     {
         "1 name_contains string json=nameContains",
     }},
    {"ListLLMProvidersResponse",
     {
         "1 llm_providers repeated LLMProvider json=llmProviders",
         "2 next_page_token string json=nextPageToken",
     }},
    {"UpdateLLMProviderRequest",
     {
         "1 llm_provider LLMProviderUpdate json=llmProvider",
         "2 update_mask google.protobuf.FieldMask json=updateMask",
     }},
    {"UpdateLLMProviderResponse",
     {
         "1 llm_provider LLMProvider json=llmProvider",
     }},
    {"DeleteLLMProviderRequest",
     {
         "1 name string json=name",
     }},
    {"DeleteLLMProviderResponse", {}},
    {"OAuthProvider",
     {
         "1 name string json=name",
         "2 display_name string json=displayName",
         "3 authorization_endpoint string json=authorizationEndpoint",
         "4 token_endpoint string json=tokenEndpoint",
         "5 revocation_endpoint string json=revocationEndpoint",
         "6 client_id string json=clientId",
         "7 client_secret_ref string json=clientSecretRef",
         "8 scopes repeated string json=scopes",
         "9 grant_types repeated OAuthGrantType json=grantTypes",
         "10 pkce_required bool json=pkceRequired",
         "11 token_endpoint_auth_method OAuthTokenEndpointAuthMethod json=tokenEndpointAuthMethod",
         "12 extra_auth_params map<string,string> json=extraAuthParams",
         "13 extra_token_params map<string,string> json=extraTokenParams",
         "14 enabled bool json=enabled",
         "15 created_at google.protobuf.Timestamp json=createdAt",
         "16 updated_at google.protobuf.Timestamp json=updatedAt",
     }},
    {"OAuthProviderCreate",
     {
         "1 name string json=name",
         "2 display_name string json=displayName",
         "3 authorization_endpoint string json=authorizationEndpoint",
         "4 token_endpoint string json=tokenEndpoint",
         "5 revocation_endpoint string json=revocationEndpoint",
         "6 client_id string json=clientId",
         "7 client_secret_ref string json=clientSecretRef",
         "8 scopes repeated string json=scopes",
         "9 grant_types repeated OAuthGrantType json=grantTypes",
         "10 pkce_required bool json=pkceRequired",
         "11 token_endpoint_auth_method OAuthTokenEndpointAuthMethod json=tokenEndpointAuthMethod",
         "12 extra_auth_params map<string,string> json=extraAuthParams",
         "13 extra_token_params map<string,string> json=extraTokenParams",
         "14 enabled bool json=enabled",
     }},
    {"OAuthProviderUpdate",
     {
         "1 name string json=name",
         "2 display_name string json=displayName",
         "3 authorization_endpoint string json=authorizationEndpoint",
         "4 token_endpoint string json=tokenEndpoint",
         "5 revocation_endpoint string json=revocationEndpoint",
         "6 client_secret_ref string json=clientSecretRef",
         "7 scopes repeated string json=scopes",
         "8 grant_types repeated OAuthGrantType json=grantTypes",
         "9 pkce_required bool json=pkceRequired",
         "10 token_endpoint_auth_method OAuthTokenEndpointAuthMethod json=tokenEndpointAuthMethod",
         "11 extra_auth_params map<string,string> json=extraAuthParams",
         "12 extra_token_params map<string,string> json=extraTokenParams",
         "13 enabled bool json=enabled",
     }},
    {"CreateOAuthProviderRequest",
     {
         "1 oauth_provider OAuthProviderCreate json=oauthProvider",
     }},
    {"CreateOAuthProviderResponse",
     {
         "1 oauth_provider OAuthProvider json=oauthProvider",
     }},
    {"GetOAuthProviderRequest",
     {
         "1 name string json=name",
     }},
    {"GetOAuthProviderResponse",
     {
         "1 oauth_provider OAuthProvider json=oauthProvider",
     }},
    {"ListOAuthProvidersRequest",
     {
         "1 filter ListOAuthProvidersRequest.Filter json=filter",
         "2 page_size int32 json=pageSize",
         "3 page_token string json=pageToken",
     }},
    {"ListOAuthProvidersRequest.Filter",
     {
         "1 name_contains string json=nameContains",
     }},
    {"ListOAuthProvidersResponse",
     {
         "1 oauth_providers repeated OAuthProvider json=oauthProviders",
         "2 next_page_token string json=nextPageToken",
     }},
    {"UpdateOAuthProviderRequest",
     {
         "1 oauth_provider OAuthProviderUpdate json=oauthProvider",
         "2 update_mask google.protobuf.FieldMask json=updateMask",
     }},
    {"UpdateOAuthProviderResponse",
     {
         "1 oauth_provider OAuthProvider json=oauthProvider",
     }},
    {"DeleteOAuthProviderRequest",
     {
         "1 name string json=name",
     }},
    {"DeleteOAuthProviderResponse", {}},
    {"Connection",
     {
         "1 provider_name string json=providerName",
         "2 provider_display_name string json=providerDisplayName",
         "3 status ConnectionStatus json=status",
         "4 scopes repeated string json=scopes",
         "5 connected_at google.protobuf.Timestamp json=connectedAt",
         "6 expires_at google.protobuf.Timestamp json=expiresAt",
     }},
    {"AuthorizeRequest",
     {
         "1 provider_name string json=providerName",
         "2 scopes repeated string json=scopes",
         "3 success_redirect_url string json=successRedirectUrl",
         "4 failure_redirect_url string json=failureRedirectUrl",
     }},
    {"AuthorizeResponse",
     {
         "1 authorization_url string json=authorizationUrl",
         "2 state string json=state",
     }},
    {"CallbackRequest",
     {
         "1 code string json=code",
         "2 state string json=state",
         "3 error string json=error",
         "4 error_description string json=errorDescription",
     }},
    {"CallbackResponse",
     {
         "1 connection Connection json=connection",
     }},
    {"ListConnectionsRequest", {}},
    {"ListConnectionsResponse",
     {
         "1 connections repeated Connection json=connections",
     }},
    {"GetConnectionRequest",
     {
         "1 provider_name string json=providerName",
     }},
    {"GetConnectionResponse",
     {
         "1 connection Connection json=connection",
     }},
    {"RevokeConnectionRequest",
     {
         "1 provider_name string json=providerName",
     }},
    {"RevokeConnectionResponse", {}},
    {"AdminConnection",
     {
         "1 user_id string json=userId",
         "2 user_email string json=userEmail",
         "3 provider_name string json=providerName",
         "4 status ConnectionStatus json=status",
         "5 scopes repeated string json=scopes",
         "6 connected_at google.protobuf.Timestamp json=connectedAt",
         "7 expires_at google.protobuf.Timestamp json=expiresAt",
         "8 refreshed_at google.protobuf.Timestamp json=refreshedAt",
     }},
    {"ListAllConnectionsRequest",
     {
         "1 provider_name string json=providerName",
         "2 page_size int32 json=pageSize",
         "3 page_token string json=pageToken",
     }},
    {"ListAllConnectionsResponse",
     {
         "1 connections repeated AdminConnection json=connections",
         "2 next_page_token string json=nextPageToken",
     }},
    {"AdminRevokeConnectionRequest",
     {
         "1 user_id string json=userId",
         "2 provider_name string json=providerName",
     }},
    {"AdminRevokeConnectionResponse", {}},
    {"RotateEncryptionKeyRequest", {}},
    {"RotateEncryptionKeyResponse",
     {
         "1 tokens_rotated int32 json=tokensRotated",
         "2 tokens_remaining int32 json=tokensRemaining",
     }},
};

// Checks the table in both directions. The loop takes each listed message and compares its fields;
// the part after it compares the two sets of names, so a message added to a .proto file without a
// row here also fails. A change to a message's fields needs the matching change in kFields.
TEST(SchemaTable, EveryMessageHasTheListedFieldsInDeclarationOrder) {
  std::vector<std::string> listed;
  for (const auto& [message, fields] : kFields) {
    listed.emplace_back(message);
    const pb::Descriptor* d = FindMessage(message);
    // Stops the whole test, because FieldRows needs a descriptor to work on. The comparison of
    // names at the end then does not run either, so a misspelt row has to be corrected before the
    // other differences show.
    ASSERT_NE(d, nullptr) << message;
    // Compares whole vectors, so an added, removed, renamed, renumbered or moved field shows up
    // alike. As an EXPECT it lets the loop go on, and one run reports the differing messages
    // together.
    EXPECT_EQ(FieldRows(d), fields) << message;
  }
  // Nothing compiled that the tables do not list.
  std::vector<std::string> compiled;
  // This list has to come out without the entry messages that protobuf makes for map fields, since
  // kFields has no rows for them. The file table further down does name them and takes its list
  // from MessagesOf instead.
  for (const pb::Descriptor* d : AllMessages()) compiled.push_back(ShortName(d->full_name()));
  // The table's order of messages is free, so both lists are sorted before they are compared. They
  // stay vectors and not sets, so a message listed twice in the table still makes the comparison
  // fail.
  std::sort(listed.begin(), listed.end());
  std::sort(compiled.begin(), compiled.end());
  EXPECT_EQ(compiled, listed);
}

// Field behaviours in declaration order, then required, string lengths and pattern, repeated rules.
const std::map<std::string, std::string> kStandardRules = {
    {"OAuthAuth.client_id", "required"},
    {"OAuthAuth.client_secret_ref", "required"},
    {"OAuthAuth.token_url", "required"},
    {"OAuthAuth.scopes", "items.min_len:1"},
    {"StaticKeyAuth.key_ref", "required"},
    {"UserOAuthAuth.provider_name", "min_len:1"},
    {"UserOAuthAuth.required_scopes", "items.min_len:1"},
    {"RemoteMCPConfig.url", "required"},
    {"RemoteMCPConfig.transport", "required"},
    {"MCPServer.name", "behaviour:IDENTIFIER min_len:1 max_len:63"},
    {"MCPServer.type", "required"},
    {"MCPServer.tools", "behaviour:OUTPUT_ONLY"},
    {"MCPServer.created_at", "behaviour:OUTPUT_ONLY"},
    {"MCPServer.updated_at", "behaviour:OUTPUT_ONLY"},
    {"MCPServer.url", "behaviour:OUTPUT_ONLY"},
    {"MCPServer.description", "max_len:256"},
    {"MCPServerCreate.name", "behaviour:REQUIRED required min_len:1 max_len:63"},
    {"MCPServerCreate.description", "max_len:256"},
    {"MCPServerUpdate.name", "behaviour:REQUIRED required min_len:1 max_len:63"},
    {"MCPServerUpdate.description", "max_len:256"},
    {"CreateMCPServerRequest.mcp_server", "required"},
    {"GetMCPServerRequest.name", "min_len:1"},
    {"UpdateMCPServerRequest.mcp_server", "required"},
    {"UpdateMCPServerRequest.update_mask", "behaviour:REQUIRED required"},
    {"DeleteMCPServerRequest.name", "min_len:1"},
    {"Money.amount", "behaviour:OUTPUT_ONLY behaviour:REQUIRED"},
    {"Money.currency", "behaviour:OUTPUT_ONLY behaviour:REQUIRED"},
    {"LLMProvider.name", "behaviour:IDENTIFIER min_len:1 max_len:63"},
    {"LLMProvider.display_name", "max_len:253"},
    {"LLMProvider.type", "required"},
    {"LLMProvider.created_at", "behaviour:OUTPUT_ONLY"},
    {"LLMProvider.updated_at", "behaviour:OUTPUT_ONLY"},
    {"LLMProvider.url", "behaviour:OUTPUT_ONLY"},
    {"LLMProviderCreate.name", "behaviour:REQUIRED required min_len:1 max_len:63 pattern:^[a-z][a-z0-9-]*$"},
    {"LLMProviderCreate.display_name", "max_len:253"},
    {"LLMProviderUpdate.name", "behaviour:REQUIRED required min_len:1 max_len:63 pattern:^[a-z][a-z0-9-]*$"},
    {"LLMProviderUpdate.display_name", "max_len:253"},
    {"OpenAIConfig.api_key_ref", "pattern:^$|^[A-Z][A-Z0-9_]*$"},
    {"AnthropicConfig.api_key_ref", "pattern:^$|^[A-Z][A-Z0-9_]*$"},
    {"GoogleConfig.api_key_ref", "pattern:^$|^[A-Z][A-Z0-9_]*$"},
    {"BedrockConfig.region", "required min_len:1"},
    {"BedrockConfig.StaticCredentials.access_key_id_ref", "required pattern:^[A-Z][A-Z0-9_]*$"},
    {"BedrockConfig.StaticCredentials.secret_access_key_ref", "required pattern:^[A-Z][A-Z0-9_]*$"},
    {"BedrockConfig.AssumeRole.role_arn", "required min_len:1"},
    {"CreateLLMProviderRequest.llm_provider", "required"},
    {"GetLLMProviderRequest.name", "min_len:1"},
    {"UpdateLLMProviderRequest.llm_provider", "required"},
    {"UpdateLLMProviderRequest.update_mask", "behaviour:REQUIRED required"},
    {"DeleteLLMProviderRequest.name", "min_len:1"},
    {"OAuthProvider.name", "behaviour:IDENTIFIER min_len:1 max_len:63"},
    {"OAuthProvider.display_name", "min_len:1 max_len:253"},
    {"OAuthProvider.authorization_endpoint", "min_len:1"},
    {"OAuthProvider.token_endpoint", "min_len:1"},
    {"OAuthProvider.client_id", "min_len:1"},
    {"OAuthProvider.scopes", "items.min_len:1"},
    {"OAuthProvider.grant_types", "min_items:1"},
    {"OAuthProvider.created_at", "behaviour:OUTPUT_ONLY"},
    {"OAuthProvider.updated_at", "behaviour:OUTPUT_ONLY"},
    {"OAuthProviderCreate.name", "behaviour:REQUIRED min_len:1 max_len:63"},
    {"OAuthProviderCreate.display_name", "min_len:1 max_len:253"},
    {"OAuthProviderCreate.authorization_endpoint", "min_len:1"},
    {"OAuthProviderCreate.token_endpoint", "min_len:1"},
    {"OAuthProviderCreate.client_id", "min_len:1"},
    {"OAuthProviderCreate.scopes", "items.min_len:1"},
    {"OAuthProviderCreate.grant_types", "min_items:1"},
    {"OAuthProviderUpdate.name", "behaviour:REQUIRED min_len:1 max_len:63"},
    {"OAuthProviderUpdate.display_name", "max_len:253"},
    {"OAuthProviderUpdate.scopes", "items.min_len:1"},
    {"CreateOAuthProviderRequest.oauth_provider", "required"},
    {"GetOAuthProviderRequest.name", "min_len:1"},
    {"UpdateOAuthProviderRequest.oauth_provider", "required"},
    {"UpdateOAuthProviderRequest.update_mask", "behaviour:REQUIRED required"},
    {"DeleteOAuthProviderRequest.name", "min_len:1"},
    {"Connection.provider_name", "behaviour:OUTPUT_ONLY"},
    {"Connection.provider_display_name", "behaviour:OUTPUT_ONLY"},
    {"Connection.status", "behaviour:OUTPUT_ONLY"},
    {"Connection.scopes", "behaviour:OUTPUT_ONLY"},
    {"Connection.connected_at", "behaviour:OUTPUT_ONLY"},
    {"Connection.expires_at", "behaviour:OUTPUT_ONLY"},
    {"AuthorizeRequest.provider_name", "min_len:1"},
    {"CallbackRequest.state", "min_len:1"},
    {"GetConnectionRequest.provider_name", "min_len:1"},
    {"RevokeConnectionRequest.provider_name", "min_len:1"},
    {"AdminConnection.user_id", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.user_email", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.provider_name", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.status", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.scopes", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.connected_at", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.expires_at", "behaviour:OUTPUT_ONLY"},
    {"AdminConnection.refreshed_at", "behaviour:OUTPUT_ONLY"},
    {"AdminRevokeConnectionRequest.user_id", "min_len:1"},
    {"AdminRevokeConnectionRequest.provider_name", "min_len:1"},
};

// Gathers the rules of the compiled fields into a map and checks it against the table both ways:
// listed rules must be present with the same text, and a field with rules must be listed. The text
// keeps the order of the parts, so Money.amount must give OUTPUT_ONLY before REQUIRED.
TEST(SchemaTable, FieldBehavioursAndStandardRules) {
  // Keyed by message and field, as in "MCPServer.name". Field names are unique within a message
  // and short message names are unique across the table, so one entry cannot overwrite another.
  std::map<std::string, std::string> compiled;
  for (const pb::Descriptor* d : AllMessages()) {
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      // One string holds the whole set of rules of a field, for example "behaviour:IDENTIFIER
      // min_len:1 max_len:63". Note the difference between items.min_len, which limits the length
      // of an element, and min_items, which limits how many elements there are.
      std::string rules = StandardRules(f);
      // Fields without rules are left out. If they were stored with an empty string, the second
      // loop below would report each of them as unlisted.
      if (!rules.empty()) compiled[ShortName(f->full_name())] = rules;
    }
  }
  for (const auto& [field, rules] : kStandardRules) {
    // Indexing the map adds an empty string when the field has no compiled rules, so a rule that
    // was dropped from the schema shows as "" against the expected text. The entries added this
    // way have listed names and so pass the loop below.
    EXPECT_EQ(compiled[field], rules) << field;
  }
  for (const auto& [field, rules] : compiled) {
    // Uses count because kStandardRules is const and cannot be indexed with []. The text of the
    // rules goes into the failure message, so it shows what has to be added to the table.
    EXPECT_TRUE(kStandardRules.count(field)) << field << " has unlisted rules: " << rules;
  }
}

// One custom validation rule as the schema states it. The fields are joined to one line of text
// for the comparison, so a row must repeat the schema's wording exactly, punctuation included. An
// owner may have several rows, and their order among themselves is part of what is tested.
struct CelRule {
  const char* owner;  // Message for a message rule, Message.field for a field rule
  // Does not have to follow the owner's name: the rule on OAuthAuth.token_url is
  // "oauth.token_url_format". Copy it from the schema instead of deriving it from the message and
  // field.
  const char* id;
  // Long texts are split into adjacent literals, which the compiler joins without adding anything.
  // The space at a break must therefore stand inside one of the quotes, as in "is not " followed
  // by "allowed".
  const char* message;
  // Compared as text and not evaluated here. Two expressions with the same meaning still differ:
  // "this == ''" and "this.size() == 0" both accept an empty string, yet replacing one with the
  // other in the schema fails the test.
  const char* expression;
};

// In the order each owner declares them.
const CelRule kCelRules[] = {
    {"OAuthAuth.client_id", "oauth.client_id_required", "Client ID is required for OAuth authentication.",
     "this.size() > 0"},
    {"OAuthAuth.client_secret_ref", "oauth.client_secret_ref_required",
     "Client secret reference is required for OAuth authentication. Use UPPER_SNAKE_CASE (e.g., OAUTH_CLIENT_SECRET).",
     "this.size() > 0"},
    {"OAuthAuth.client_secret_ref", "oauth.client_secret_ref_format",
     "Client secret reference must be UPPER_SNAKE_CASE (e.g., OAUTH_CLIENT_SECRET).",
     "this.matches('^[A-Z][A-Z0-9_]*$')"},
    {"OAuthAuth.token_url", "oauth.token_url_required", "Token URL is required for OAuth authentication.",
     "this.size() > 0"},
    {"OAuthAuth.token_url", "oauth.token_url_format", "Token URL must start with http:// or https://.",
     "this.matches('^https?://.+')"},
    {"StaticKeyAuth.key_ref", "static_key.key_ref_required",
     "Key reference is required for static key authentication. Use UPPER_SNAKE_CASE (e.g., MCP_API_KEY).",
     "this.size() > 0"},
    {"StaticKeyAuth.key_ref", "static_key.key_ref_format",
     "Key reference must be UPPER_SNAKE_CASE (e.g., MCP_API_KEY).", "this.matches('^[A-Z][A-Z0-9_]*$')"},
    {"RemoteMCPConfig", "remote_mcp.user_oauth_requires_https",
     "remote MCP URL must use https:// when user_oauth auth is configured — plaintext token transmission is not "
     "allowed",
     "!has(this.auth_config) || !has(this.auth_config.user_oauth) || this.url.startsWith('https://')"},
    {"RemoteMCPConfig.url", "remote.url_format", "URL must start with http:// or https://.",
     "this.matches('^https?://.+')"},
    {"MCPServer", "mcp_server.user_delegated_requires_user_oauth",
     "credential_mode USER_DELEGATED requires auth_config.user_oauth to be set on the backend",
     "this.credential_mode != 2 || (has(this.remote) && has(this.remote.auth_config) && "
     "has(this.remote.auth_config.user_oauth)) || (has(this.managed) && has(this.managed.auth_config) && "
     "has(this.managed.auth_config.user_oauth))"},
    {"MCPServer", "mcp_server.service_account_forbids_user_oauth",
     "credential_mode SERVICE_ACCOUNT (or UNSPECIFIED) cannot use auth_config.user_oauth — set credential_mode to "
     "USER_DELEGATED",
     "this.credential_mode == 2 || ((!has(this.remote) || !has(this.remote.auth_config) || "
     "!has(this.remote.auth_config.user_oauth)) && (!has(this.managed) || !has(this.managed.auth_config) || "
     "!has(this.managed.auth_config.user_oauth)))"},
    {"MCPServerCreate", "mcp_server_create.user_delegated_requires_user_oauth",
     "credential_mode USER_DELEGATED requires auth_config.user_oauth to be set on the backend",
     "this.credential_mode != 2 || (has(this.remote) && has(this.remote.auth_config) && "
     "has(this.remote.auth_config.user_oauth)) || (has(this.managed) && has(this.managed.auth_config) && "
     "has(this.managed.auth_config.user_oauth))"},
    {"MCPServerCreate", "mcp_server_create.service_account_forbids_user_oauth",
     "credential_mode SERVICE_ACCOUNT (or UNSPECIFIED) cannot use auth_config.user_oauth — set credential_mode to "
     "USER_DELEGATED",
     "this.credential_mode == 2 || ((!has(this.remote) || !has(this.remote.auth_config) || "
     "!has(this.remote.auth_config.user_oauth)) && (!has(this.managed) || !has(this.managed.auth_config) || "
     "!has(this.managed.auth_config.user_oauth)))"},
    {"MCPServerCreate.name", "mcp_server_create.name_required", "Server name is required.", "this.size() > 0"},
    {"MCPServerCreate.name", "mcp_server_create.name_format",
     "Server name must start with a lowercase letter and contain only lowercase letters, numbers, and hyphens.",
     "this.matches('^[a-z][a-z0-9-]*$')"},
    {"MCPServerUpdate.name", "mcp_server_update.name_format",
     "Server name must start with a lowercase letter and contain only lowercase letters, numbers, and hyphens.",
     "this.matches('^[a-z][a-z0-9-]*$')"},
    {"LLMProvider", "llm_provider.type_config_match", "type must match the provider_config variant",
     "(this.type == quorlin.api.vyn.v1alpha1.LLMProviderType.LLM_PROVIDER_TYPE_OPENAI && has(this.openai_config)) || "
     "(this.type == quorlin.api.vyn.v1alpha1.LLMProviderType.LLM_PROVIDER_TYPE_ANTHROPIC && "
     "has(this.anthropic_config)) || (this.type == quorlin.api.vyn.v1alpha1.LLMProviderType.LLM_PROVIDER_TYPE_GOOGLE "
     "&& has(this.google_config)) || (this.type == quorlin.api.vyn.v1alpha1.LLMProviderType.LLM_PROVIDER_TYPE_BEDROCK "
     "&& has(this.bedrock_config))"},
    {"LLMProviderCreate.name", "llm_provider_create.name_required", "Provider name is required.", "this.size() > 0"},
    {"OpenAIConfig.api_key_ref", "openai.api_key_ref_format",
     "OpenAI API key reference must be in UPPER_SNAKE_CASE format (e.g., OPENAI_API_KEY). Leave empty for no-auth "
     "endpoints.",
     "this.size() == 0 || this.matches('^[A-Z][A-Z0-9_]*$')"},
    {"AnthropicConfig.api_key_ref", "anthropic.api_key_ref_format",
     "Anthropic API key reference must be in UPPER_SNAKE_CASE format (e.g., ANTHROPIC_API_KEY). Leave empty when using "
     "authorization passthrough.",
     "this.size() == 0 || this.matches('^[A-Z][A-Z0-9_]*$')"},
    {"GoogleConfig.api_key_ref", "google.api_key_ref_format",
     "Google API key reference must be in UPPER_SNAKE_CASE format (e.g., GOOGLE_AI_API_KEY). Leave empty for no-auth "
     "endpoints.",
     "this.size() == 0 || this.matches('^[A-Z][A-Z0-9_]*$')"},
    {"BedrockConfig.region", "bedrock.region_required", "AWS region is required for Bedrock (e.g., us-east-1).",
     "this.size() > 0"},
    {"BedrockConfig.StaticCredentials.access_key_id_ref", "bedrock.access_key_id_ref_required",
     "AWS access key ID reference is required. Use UPPER_SNAKE_CASE (e.g., AWS_ACCESS_KEY_ID).", "this.size() > 0"},
    {"BedrockConfig.StaticCredentials.secret_access_key_ref", "bedrock.secret_access_key_ref_required",
     "AWS secret access key reference is required. Use UPPER_SNAKE_CASE (e.g., AWS_SECRET_ACCESS_KEY).",
     "this.size() > 0"},
    {"BedrockConfig.AssumeRole.role_arn", "bedrock.role_arn_required",
     "IAM role ARN is required (e.g., arn:aws:iam::123456789012:role/BedrockRole).", "this.size() > 0"},
    {"OAuthProvider.name", "oauth_provider.name_format",
     "Provider name must start with a lowercase letter and contain only lowercase letters, numbers, and hyphens.",
     "this.matches('^[a-z][a-z0-9-]*$')"},
    {"OAuthProvider.authorization_endpoint", "oauth_provider.authorization_endpoint_format",
     "Authorization endpoint must start with http:// or https://.", "this.matches('^https?://.+')"},
    {"OAuthProvider.token_endpoint", "oauth_provider.token_endpoint_format",
     "Token endpoint must start with http:// or https://.", "this.matches('^https?://.+')"},
    {"OAuthProvider.client_secret_ref", "oauth_provider.client_secret_ref_format",
     "Client secret reference must be UPPER_SNAKE_CASE (e.g., GITHUB_CLIENT_SECRET), or empty for public clients.",
     "this.matches('^$|^[A-Z][A-Z0-9_]*$')"},
    {"OAuthProviderCreate.name", "oauth_provider_create.name_format",
     "Provider name must start with a lowercase letter and contain only lowercase letters, numbers, and hyphens.",
     "this.matches('^[a-z][a-z0-9-]*$')"},
    {"OAuthProviderCreate.authorization_endpoint", "oauth_provider_create.authorization_endpoint_format",
     "Authorization endpoint must start with http:// or https://.", "this.matches('^https?://.+')"},
    {"OAuthProviderCreate.token_endpoint", "oauth_provider_create.token_endpoint_format",
     "Token endpoint must start with http:// or https://.", "this.matches('^https?://.+')"},
    {"OAuthProviderCreate.client_secret_ref", "oauth_provider_create.client_secret_ref_format",
     "Client secret reference must be UPPER_SNAKE_CASE (e.g., GITHUB_CLIENT_SECRET), or empty for public clients.",
     "this.matches('^$|^[A-Z][A-Z0-9_]*$')"},
    {"OAuthProviderUpdate.name", "oauth_provider_update.name_format",
     "Provider name must start with a lowercase letter and contain only lowercase letters, numbers, and hyphens.",
     "this.matches('^[a-z][a-z0-9-]*$')"},
    {"OAuthProviderUpdate.authorization_endpoint", "oauth_provider_update.authorization_endpoint_format",
     "Authorization endpoint must start with http:// or https://.", "this == '' || this.matches('^https?://.+')"},
    {"OAuthProviderUpdate.token_endpoint", "oauth_provider_update.token_endpoint_format",
     "Token endpoint must start with http:// or https://.", "this == '' || this.matches('^https?://.+')"},
    {"OAuthProviderUpdate.client_secret_ref", "oauth_provider_update.client_secret_ref_format",
     "Client secret reference must be UPPER_SNAKE_CASE (e.g., GITHUB_CLIENT_SECRET), or empty for public clients.",
     "this.matches('^$|^[A-Z][A-Z0-9_]*$')"},
};

// Turns both sides into lines of text, brings them into the same order by owner and compares them
// one by one. Neither side has to list its owners in a given order, but a rule moved before
// another rule of the same field or message is reported.
TEST(SchemaTable, CustomRulesWithIdsMessagesAndExpressions) {
  std::vector<std::string> expected;
  for (const CelRule& r : kCelRules) {
    // The separator and the order of the four parts must match what CelRuleRows produces. The
    // first part is wrapped in std::string because two plain character pointers cannot be joined
    // with +.
    expected.push_back(std::string(r.owner) + " | " + r.id + " | " + r.message + " | " + r.expression);
  }
  std::vector<std::string> compiled = CelRuleRows();
  // Owners may interleave differently between the two lists; order within an owner must hold.
  auto by_owner = [](const std::string& a, const std::string& b) {
    // The sort key is the text before the first separator, so "StaticKeyAuth.key_ref |
    // static_key.key_ref_format | ..." sorts as "StaticKeyAuth.key_ref". The rest of the line must
    // stay out of the key: sorting by whole lines would order the rules of an owner by id and hide
    // a change in their order.
    return a.substr(0, a.find(" | ")) < b.substr(0, b.find(" | "));
  };
  // The sort has to be stable. OAuthAuth.client_secret_ref has two rules with equal keys, the
  // required one and then the format one, and a plain sort would be free to swap them on one side
  // only.
  std::stable_sort(expected.begin(), expected.end(), by_owner);
  std::stable_sort(compiled.begin(), compiled.end(), by_owner);
  // The loop below uses one index for both vectors, so unequal lengths must stop the test first.
  // When a rule was added or removed, the failure gives the two counts and not the row; compare
  // the owners' rules with the table to find it.
  ASSERT_EQ(compiled.size(), expected.size());
  // Goes row by row instead of comparing the vectors at once, so a failure prints the single rule
  // that differs and not both full lists.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(compiled[i], expected[i]);
}

// Checks two annotations in a single walk over the messages: which oneofs must have a member set,
// and which messages name a subject in the schema registry. Both results are compared as wholes,
// so an annotation that is added or removed fails as well as one that is changed.
TEST(SchemaTable, OneofRulesAndSchemaRegistrySubjects) {
  // Filled in the order in which AllMessages returns the messages and not sorted, so the expected
  // list below has to follow that order too. The subjects go into a map, where order plays no
  // part.
  std::vector<std::string> required_oneofs;
  std::map<std::string, std::string> subjects;
  for (const pb::Descriptor* d : AllMessages()) {
    for (int i = 0; i < d->oneof_decl_count(); ++i) {
      const pb::OneofDescriptor* o = d->oneof_decl(i);
      // Can be read without a presence test, because GetExtension returns an empty default for a
      // oneof that has no such annotation. The next line then finds required unset and skips it.
      const auto& rules = o->options().GetExtension(buf::validate::oneof);
      if (rules.has_required()) {
        // Tells an explicit false from an absent rule. An explicit false on MCPServerUpdate would
        // be recorded as "MCPServerUpdate.backend=false", which is not in the expected list,
        // although a validator would treat both cases alike.
        required_oneofs.push_back(ShortName(o->full_name()) + (rules.required() ? "" : "=false"));
      }
    }
    // Without this test each message would enter the map with an empty subject, because an unset
    // extension reads as its default.
    if (d->options().HasExtension(quorlin::api::common::v1::schema_registry)) {
      subjects[ShortName(d->full_name())] =
          d->options().GetExtension(quorlin::api::common::v1::schema_registry).subject();
    }
  }
  // The oneofs of the update messages do not appear here, and neither do MCPAuthConfig.auth and
  // BedrockConfig.credentials. The comparison therefore also states that those may be left unset:
  // an MCPServerUpdate without a backend passes this kind of rule, while an MCPServerCreate
  // without one does not.
  EXPECT_EQ(required_oneofs, (std::vector<std::string>{
                                 "MCPServer.backend",
                                 "MCPServerCreate.backend",
                                 "LLMProvider.provider_config",
                                 "LLMProviderCreate.provider_config",
                             }));
  // The three stored resources carry a subject; their create and update forms are expected to have
  // none. A new annotated message needs an entry here.
  EXPECT_EQ(subjects, (std::map<std::string, std::string>{
                          {"MCPServer", "quorlin.vyn.mcp-servers-value"},
                          {"LLMProvider", "quorlin.vyn.llm-providers-value"},
                          {"OAuthProvider", "quorlin.vyn.oauth-providers-value"},
                      }));
}

// One row of the table of service methods. Its four texts are joined to a single line and compared
// with a line built from the method's descriptor, so a changed type or permission shows up in the
// same comparison as a renamed method.
struct Method {
  const char* name;  // Service.Method
  // Written without the package, in the form that ShortName gives for the method's input type. The
  // response type below follows the same rule.
  const char* request;
  const char* response;
  // Contains everything that is set in the options, not just the authorization. An extension is
  // written with its full name in brackets; after it comes a block in braces if it is a message,
  // as for method_authorization, or a colon and the value if it is a string, as for
  // required_permission.
  const char* options;  // the method options in short text form
};

// The rows for the three managed resources share a pattern that helps when adding one. Create has
// no id_getter_cel; get and delete take the id from request.name, and update takes it from the
// name inside the nested resource. List uses collection_authorization, whose inner permission is
// the one of get and not one of its own. The connection methods use required_permission, except
// Callback, which sets skip. The order of the rows matters, since they are compared without
// sorting.
const Method kMethods[] = {
    // MCPServerService
    {"MCPServerService.CreateMCPServer", "CreateMCPServerRequest", "CreateMCPServerResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"mcpservers\" permission: "
     "\"dataplane_vyn_mcpserver_create\" }"},
    {"MCPServerService.GetMCPServer", "GetMCPServerRequest", "GetMCPServerResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"mcpservers\" id_getter_cel: \"request.name\" "
     "permission: \"dataplane_vyn_mcpserver_get\" }"},
    {"MCPServerService.ListMCPServers", "ListMCPServersRequest", "ListMCPServersResponse",
     "[quorlin.api.common.v1.collection_authorization] { collection_getter_cel: \"response.mcp_servers\" each { "
     "resource_type: \"mcpservers\" id_getter_cel: \"each.name\" permission: \"dataplane_vyn_mcpserver_get\" } }"},
    {"MCPServerService.UpdateMCPServer", "UpdateMCPServerRequest", "UpdateMCPServerResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"mcpservers\" id_getter_cel: "
     "\"request.mcp_server.name\" permission: \"dataplane_vyn_mcpserver_update\" }"},
    {"MCPServerService.DeleteMCPServer", "DeleteMCPServerRequest", "DeleteMCPServerResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"mcpservers\" id_getter_cel: \"request.name\" "
     "permission: \"dataplane_vyn_mcpserver_delete\" }"},
    {"MCPServerService.ListManagedMCPTypes", "ListManagedMCPTypesRequest", "ListManagedMCPTypesResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_vyn_mcpserver_list\""},
    // LLMProviderService
    {"LLMProviderService.CreateLLMProvider", "CreateLLMProviderRequest", "CreateLLMProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"llmproviders\" permission: "
     "\"dataplane_vyn_llmprovider_create\" }"},
    {"LLMProviderService.GetLLMProvider", "GetLLMProviderRequest", "GetLLMProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"llmproviders\" id_getter_cel: \"request.name\" "
     "permission: \"dataplane_vyn_llmprovider_get\" }"},
    {"LLMProviderService.ListLLMProviders", "ListLLMProvidersRequest", "ListLLMProvidersResponse",
     "[quorlin.api.common.v1.collection_authorization] { collection_getter_cel: \"response.llm_providers\" each { "
     "resource_type: \"llmproviders\" id_getter_cel: \"each.name\" permission: \"dataplane_vyn_llmprovider_get\" } }"},
    {"LLMProviderService.UpdateLLMProvider", "UpdateLLMProviderRequest", "UpdateLLMProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"llmproviders\" id_getter_cel: "
     "\"request.llm_provider.name\" permission: \"dataplane_vyn_llmprovider_update\" }"},
    {"LLMProviderService.DeleteLLMProvider", "DeleteLLMProviderRequest", "DeleteLLMProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"llmproviders\" id_getter_cel: \"request.name\" "
     "permission: \"dataplane_vyn_llmprovider_delete\" }"},
    // OAuthProviderService
    {"OAuthProviderService.CreateOAuthProvider", "CreateOAuthProviderRequest", "CreateOAuthProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"oauthproviders\" permission: "
     "\"dataplane_taluga_oauthprovider_create\" }"},
    {"OAuthProviderService.GetOAuthProvider", "GetOAuthProviderRequest", "GetOAuthProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"oauthproviders\" id_getter_cel: \"request.name\" "
     "permission: \"dataplane_taluga_oauthprovider_get\" }"},
    {"OAuthProviderService.ListOAuthProviders", "ListOAuthProvidersRequest", "ListOAuthProvidersResponse",
     "[quorlin.api.common.v1.collection_authorization] { collection_getter_cel: \"response.oauth_providers\" each { "
     "resource_type: \"oauthproviders\" id_getter_cel: \"each.name\" permission: "
     "\"dataplane_taluga_oauthprovider_get\" } }"},
    {"OAuthProviderService.UpdateOAuthProvider", "UpdateOAuthProviderRequest", "UpdateOAuthProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"oauthproviders\" id_getter_cel: "
     "\"request.oauth_provider.name\" permission: \"dataplane_taluga_oauthprovider_update\" }"},
    {"OAuthProviderService.DeleteOAuthProvider", "DeleteOAuthProviderRequest", "DeleteOAuthProviderResponse",
     "[quorlin.api.common.v1.method_authorization] { resource_type: \"oauthproviders\" id_getter_cel: \"request.name\" "
     "permission: \"dataplane_taluga_oauthprovider_delete\" }"},
    // OAuthConnectionService
    {"OAuthConnectionService.Authorize", "AuthorizeRequest", "AuthorizeResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_manage\""},
    {"OAuthConnectionService.Callback", "CallbackRequest", "CallbackResponse",
     "[quorlin.api.common.v1.method_authorization] { skip: true }"},
    {"OAuthConnectionService.ListConnections", "ListConnectionsRequest", "ListConnectionsResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_manage\""},
    {"OAuthConnectionService.GetConnection", "GetConnectionRequest", "GetConnectionResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_manage\""},
    {"OAuthConnectionService.RevokeConnection", "RevokeConnectionRequest", "RevokeConnectionResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_manage\""},
    // TokenVaultAdminService
    {"TokenVaultAdminService.ListAllConnections", "ListAllConnectionsRequest", "ListAllConnectionsResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_admin\""},
    {"TokenVaultAdminService.AdminRevokeConnection", "AdminRevokeConnectionRequest", "AdminRevokeConnectionResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_admin\""},
    {"TokenVaultAdminService.RotateEncryptionKey", "RotateEncryptionKeyRequest", "RotateEncryptionKeyResponse",
     "[quorlin.api.common.v1.required_permission]: \"dataplane_taluga_connection_admin\""},
};

// Builds the same kind of line from the table and from the descriptors and compares the two lists
// in order. A method that is added, removed, moved or given other options fails here, which makes
// this the place where a changed permission must be confirmed by hand.
TEST(SchemaTable, ServicesMethodsAndAuthorizationOptions) {
  std::vector<std::string> expected, compiled;
  for (const Method& m : kMethods) {
    // A finished row reads, for example, "OAuthConnectionService.Callback(CallbackRequest)
    // CallbackResponse [quorlin.api.common.v1.method_authorization] { skip: true }". The compiled
    // side below must use the same brackets and spaces.
    expected.push_back(std::string(m.name) + "(" + m.request + ") " + m.response + " " + m.options);
  }
  // The nested loops set the order of the compiled rows: by file as AllFiles returns them, then by
  // service and by method as declared. The table has to be kept in exactly that order.
  for (const pb::FileDescriptor* file : AllFiles()) {
    for (int s = 0; s < file->service_count(); ++s) {
      const pb::ServiceDescriptor* service = file->service(s);
      for (int i = 0; i < service->method_count(); ++i) {
        const pb::MethodDescriptor* m = service->method(i);
        // Streaming is not part of the row, so it is checked separately here: a method that became
        // a stream would otherwise still give the expected text.
        EXPECT_FALSE(m->client_streaming() || m->server_streaming()) << m->full_name();
        // ShortDebugString prints the options on one line with fields in number order, which is
        // why resource_type comes before id_getter_cel and permission in the table. It is a format
        // for debugging, so another protobuf release may print the same options differently
        // without a change in the schema.
        compiled.push_back(ShortName(m->full_name()) + "(" + ShortName(m->input_type()->full_name()) + ") " +
                           ShortName(m->output_type()->full_name()) + " " + m->options().ShortDebugString());
      }
    }
  }
  // Not sorted on purpose of the check: two methods that changed places in a service make the
  // lists differ although their rows are the same.
  EXPECT_EQ(compiled, expected);
}

// What one .proto file declares, as five parts that are compared separately. The fields of its
// messages and the options of its methods are in the tables above; this one holds the names, and
// for enums the values too.
struct FileContents {
  // The path under which the file is imported and registered. The lookup in the pool needs it
  // exactly, and it is also compared with the names from AllFiles.
  const char* name;
  // Direct imports in the order in which the file states them. They are not sorted alphabetically
  // throughout: token_vault_admin.proto has oauth_connection.proto before options.proto.
  std::vector<std::string> imports;
  std::vector<std::string> messages;  // top level, with nested ones after their parent
  // One string per enum, with the values in declaration order. Gaps are visible in it:
  // OAuthGrantType goes from 1 to 3, so a value inserted at 2 would change the string.
  std::vector<std::string> enums;     // "Name: VALUE=n ..."
  // Names alone, without the package; the methods behind them are checked through kMethods.
  std::vector<std::string> services;
};

// Here the entry messages of maps are listed after the message that holds the map, for example
// "OAuthProvider.ExtraAuthParamsEntry", although kFields has no rows for them. A new map field
// therefore needs an entry in this table as well as its row in the field table.
const FileContents kFiles[] = {
    {"quorlin/api/common/v1/options.proto",
     {"google/protobuf/descriptor.proto"},
     {"MethodAuthorization", "CollectionAuthorization"},
     {},
     {}},
    {"quorlin/api/common/v1/schema_registry.proto",
     {"google/protobuf/descriptor.proto"},
     {"SchemaRegistryOptions"},
     {},
     {}},
    {"quorlin/api/common/v1/pagination.proto", {}, {"KeySetPageToken"}, {}, {}},
    {"quorlin/api/common/v1/linthint.proto", {}, {"LintHint"}, {}, {}},
    {"quorlin/api/common/v1/money.proto",
     {"google/api/field_behavior.proto"},
     {"Money"},
     {"Currency: CURRENCY_UNSPECIFIED=0 CURRENCY_CURRENCY_USD_CENTS=1"},
     {}},
    {"quorlin/api/common/v1/errordetails.proto",
     {"google/protobuf/any.proto", "google/rpc/code.proto", "google/rpc/status.proto"},
     {"AttemptInfo", "AttemptInfo.Attempt", "ExternalError", "ErrorStatus"},
     {"Reason: REASON_UNSPECIFIED=0 REASON_RESOURCE_NOT_FOUND=1 REASON_INVALID_INPUT=2 "
      "REASON_NO_AUTHENTICATION_TOKEN=3 REASON_AUTHENTICATION_TOKEN_EXPIRED=4 "
      "REASON_AUTHENTICATION_TOKEN_INVALID=5 REASON_PERMISSION_DENIED=6 REASON_SERVER_ERROR=7 "
      "REASON_TOO_MANY_REQUESTS=8 REASON_TIMEOUT=9 REASON_FEATURE_NOT_CONFIGURED=10 "
      "REASON_FEATURE_NOT_SUPPORTED=11"},
     {}},
    // Its one enum is checked value by value below.
    {"quorlin/api/common/v1/kafka_api_key.proto", {}, {}, {}, {}},
    {"quorlin/api/vyn/v1alpha1/mcp_server.proto",
     {"buf/validate/validate.proto", "google/api/field_behavior.proto", "google/protobuf/any.proto",
      "google/protobuf/field_mask.proto", "google/protobuf/timestamp.proto", "quorlin/api/common/v1/options.proto",
      "quorlin/api/common/v1/schema_registry.proto"},
     {"MCPAuthConfig",
      "TokenPassthroughAuth",
      "OAuthAuth",
      "StaticKeyAuth",
      "NoAuth",
      "UserOAuthAuth",
      "TokenInjection",
      "MCPTool",
      "RemoteMCPConfig",
      "ManagedMCPConfig",
      "ManagedMCPType",
      "MCPServer",
      "MCPServerCreate",
      "MCPServerUpdate",
      "CreateMCPServerRequest",
      "CreateMCPServerResponse",
      "GetMCPServerRequest",
      "GetMCPServerResponse",
      "ListMCPServersRequest",
      "ListMCPServersRequest.Filter",
      "ListMCPServersResponse",
      "UpdateMCPServerRequest",
      "UpdateMCPServerResponse",
      "DeleteMCPServerRequest",
      "DeleteMCPServerResponse",
      "ListManagedMCPTypesRequest",
      "ListManagedMCPTypesResponse"},
     {"MCPTransport: MCP_TRANSPORT_UNSPECIFIED=0 MCP_TRANSPORT_SSE=1 MCP_TRANSPORT_STREAMABLE_HTTP=2",
      "MCPServerType: MCP_SERVER_TYPE_UNSPECIFIED=0 MCP_SERVER_TYPE_REMOTE=1 MCP_SERVER_TYPE_MANAGED=2",
      "CredentialMode: CREDENTIAL_MODE_UNSPECIFIED=0 CREDENTIAL_MODE_SERVICE_ACCOUNT=1 "
      "CREDENTIAL_MODE_USER_DELEGATED=2"},
     {"MCPServerService"}},
    {"quorlin/api/vyn/v1alpha1/llm_provider.proto",
     {"buf/validate/validate.proto", "google/api/field_behavior.proto", "google/protobuf/field_mask.proto",
      "google/protobuf/timestamp.proto", "quorlin/api/common/v1/options.proto",
      "quorlin/api/common/v1/schema_registry.proto"},
     {"LLMProvider",
      "LLMProviderCreate",
      "LLMProviderUpdate",
      "OpenAIConfig",
      "AnthropicConfig",
      "GoogleConfig",
      "BedrockConfig",
      "BedrockConfig.StaticCredentials",
      "BedrockConfig.AssumeRole",
      "CreateLLMProviderRequest",
      "CreateLLMProviderResponse",
      "GetLLMProviderRequest",
      "GetLLMProviderResponse",
      "ListLLMProvidersRequest",
      "ListLLMProvidersRequest.Filter",
      "ListLLMProvidersResponse",
      "UpdateLLMProviderRequest",
      "UpdateLLMProviderResponse",
      "DeleteLLMProviderRequest",
      "DeleteLLMProviderResponse"},
     {"LLMProviderType: LLM_PROVIDER_TYPE_UNSPECIFIED=0 LLM_PROVIDER_TYPE_OPENAI=1 "
      "LLM_PROVIDER_TYPE_ANTHROPIC=2 LLM_PROVIDER_TYPE_GOOGLE=3 LLM_PROVIDER_TYPE_BEDROCK=4"},
     {"LLMProviderService"}},
    {"quorlin/api/vyn/v1alpha1/oauth_provider.proto",
     {"buf/validate/validate.proto", "google/api/field_behavior.proto", "google/protobuf/field_mask.proto",
      "google/protobuf/timestamp.proto", "quorlin/api/common/v1/options.proto",
      "quorlin/api/common/v1/schema_registry.proto"},
     {"OAuthProvider",
      "OAuthProvider.ExtraAuthParamsEntry",
      "OAuthProvider.ExtraTokenParamsEntry",
      "OAuthProviderCreate",
      "OAuthProviderCreate.ExtraAuthParamsEntry",
      "OAuthProviderCreate.ExtraTokenParamsEntry",
      "OAuthProviderUpdate",
      "OAuthProviderUpdate.ExtraAuthParamsEntry",
      "OAuthProviderUpdate.ExtraTokenParamsEntry",
      "CreateOAuthProviderRequest",
      "CreateOAuthProviderResponse",
      "GetOAuthProviderRequest",
      "GetOAuthProviderResponse",
      "ListOAuthProvidersRequest",
      "ListOAuthProvidersRequest.Filter",
      "ListOAuthProvidersResponse",
      "UpdateOAuthProviderRequest",
      "UpdateOAuthProviderResponse",
      "DeleteOAuthProviderRequest",
      "DeleteOAuthProviderResponse"},
     {"OAuthGrantType: OAUTH_GRANT_TYPE_UNSPECIFIED=0 OAUTH_GRANT_TYPE_BROWSER_CONSENT=1 "
      "OAUTH_GRANT_TYPE_TOKEN_EXCHANGE=3",
      "OAuthTokenEndpointAuthMethod: OAUTH_TOKEN_ENDPOINT_AUTH_METHOD_UNSPECIFIED=0 "
      "OAUTH_TOKEN_ENDPOINT_AUTH_METHOD_CLIENT_SECRET_BASIC=1 "
      "OAUTH_TOKEN_ENDPOINT_AUTH_METHOD_CLIENT_SECRET_POST=2 OAUTH_TOKEN_ENDPOINT_AUTH_METHOD_NONE=3"},
     {"OAuthProviderService"}},
    {"quorlin/api/vyn/v1alpha1/oauth_connection.proto",
     {"buf/validate/validate.proto", "google/api/field_behavior.proto", "google/protobuf/timestamp.proto",
      "quorlin/api/common/v1/options.proto"},
     {"Connection", "AuthorizeRequest", "AuthorizeResponse", "CallbackRequest", "CallbackResponse",
      "ListConnectionsRequest", "ListConnectionsResponse", "GetConnectionRequest", "GetConnectionResponse",
      "RevokeConnectionRequest", "RevokeConnectionResponse"},
     {"ConnectionStatus: CONNECTION_STATUS_UNSPECIFIED=0 CONNECTION_STATUS_ACTIVE=1 "
      "CONNECTION_STATUS_EXPIRED=2 CONNECTION_STATUS_REVOKED=3 CONNECTION_STATUS_PENDING=4 "
      "CONNECTION_STATUS_FAILED=5"},
     {"OAuthConnectionService"}},
    {"quorlin/api/vyn/v1alpha1/token_vault_admin.proto",
     {"buf/validate/validate.proto", "google/api/field_behavior.proto", "google/protobuf/timestamp.proto",
      "quorlin/api/vyn/v1alpha1/oauth_connection.proto", "quorlin/api/common/v1/options.proto"},
     {"AdminConnection", "ListAllConnectionsRequest", "ListAllConnectionsResponse", "AdminRevokeConnectionRequest",
      "AdminRevokeConnectionResponse", "RotateEncryptionKeyRequest", "RotateEncryptionKeyResponse"},
     {},
     {"TokenVaultAdminService"}},
};

// Compares each listed file part by part with its compiled descriptor, then checks that the set of
// files is the same on both sides. The parts are compared in declaration order, so a message moved
// within its file is reported even though its contents did not change.
TEST(SchemaTable, FilesDeclareTheirImportsMessagesEnumsAndServicesInOrder) {
  std::vector<std::string> names;
  for (const FileContents& want : kFiles) {
    names.emplace_back(want.name);
    const pb::FileDescriptor* file = pb::DescriptorPool::generated_pool()->FindFileByName(want.name);
    // The lines below use the descriptor at once, so an unknown path has to end the test. The path
    // is printed here because the trace that would name it starts only on the next line.
    ASSERT_NE(file, nullptr) << want.name;
    // Adds the path to the failures raised further down in this pass of the loop. The comparisons
    // print only lists, which would not tell which file they belong to.
    SCOPED_TRACE(want.name);
    // The syntax decides how the messages behave: enums that keep unnamed numbers and plain
    // scalars that read as defaults when absent, as the wire tests expect, belong to proto3.
    EXPECT_EQ(file->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
    // Declared inside the loop so that they start empty for each file; otherwise the contents of
    // one file would run into the next.
    std::vector<std::string> imports, messages, enums, services;
    for (int i = 0; i < file->dependency_count(); ++i) imports.push_back(file->dependency(i)->name());
    // Takes the messages of this file including nested ones, which the table expects directly
    // after their parent: "AttemptInfo.Attempt" follows "AttemptInfo" and comes before
    // "ExternalError".
    for (const pb::Descriptor* d : MessagesOf(file)) messages.push_back(ShortName(d->full_name()));
    for (int i = 0; i < file->enum_type_count(); ++i) {
      // Without this exception the file of that enum would give one row where the table has none.
      // The test at the end of the file checks its values instead.
      if (file->enum_type(i)->name() != "KafkaAPIKey") enums.push_back(EnumRow(file->enum_type(i)));
    }
    for (int i = 0; i < file->service_count(); ++i) services.push_back(file->service(i)->name());
    // The four comparisons are EXPECTs and independent of one another, so a new message that
    // brings a new import is reported in both lists in a single run.
    EXPECT_EQ(imports, want.imports);
    EXPECT_EQ(messages, want.messages);
    EXPECT_EQ(enums, want.enums);
    EXPECT_EQ(services, want.services);
    // Compares two truth values, so it works both ways: a file that declares extensions must be
    // one of the two annotation files, and each of those must declare at least one. Only
    // extensions at the top level of a file are counted. The names are matched as a part of the
    // path, so a later file whose path contains "options.proto" would be held to the same rule.
    EXPECT_EQ(file->extension_count() > 0, file->name().find("options.proto") != std::string::npos ||
                                               file->name().find("schema_registry.proto") != std::string::npos);
  }
  std::vector<std::string> compiled;
  // The loop above can see only files that the table names. This list comes from the compiled side
  // and catches a .proto file that was added without a row.
  for (const pb::FileDescriptor* file : AllFiles()) compiled.push_back(file->name());
  // Sorted on both sides because here only the set of files counts. Moving a row within kFiles is
  // harmless, unlike moving one in kMethods.
  std::sort(names.begin(), names.end());
  std::sort(compiled.begin(), compiled.end());
  // A path listed twice in the table fails here as well, since sorted vectors keep duplicates.
  EXPECT_EQ(compiled, names);
}

// Checks the four annotation extensions by name against number, extended message, JSON name and
// label. The numbers are what encoded options contain, so a reader built with an old number would
// see a renumbered annotation only as an unknown field.
TEST(SchemaTable, AnnotationExtensionsHaveTheirNumbersAndNames) {
  const pb::DescriptorPool* pool = pb::DescriptorPool::generated_pool();
  // Local to the test because nothing else uses it. The order of the members matters, since the
  // rows below fill them by position.
  struct Ext {
    const char* name;
    // Must be unique per extended message. The three that extend MethodOptions have 15351, 15355
    // and 15356; the fourth extends MessageOptions and so has numbers of its own.
    int number;
    const char* extendee;
    const char* json;
    // True for required_permission only, which may list several permissions on a method. Code
    // reading it must use the indexed or repeated accessors, while the other three are read as
    // single messages.
    bool repeated;
  };
  // The type is written out on each row because the list is deduced from its elements, and bare
  // braces would give nothing to deduce from. The list lives until the loop ends, so the reference
  // e stays valid.
  for (const Ext& e : {
           Ext{"quorlin.api.common.v1.required_permission", 15351, "google.protobuf.MethodOptions",
               "requiredPermission", true},
           Ext{"quorlin.api.common.v1.method_authorization", 15355, "google.protobuf.MethodOptions",
               "methodAuthorization", false},
           Ext{"quorlin.api.common.v1.collection_authorization", 15356, "google.protobuf.MethodOptions",
               "collectionAuthorization", false},
           Ext{"quorlin.api.common.v1.schema_registry", 15360, "google.protobuf.MessageOptions", "schemaRegistry",
               false},
       }) {
    const pb::FieldDescriptor* f = pool->FindExtensionByName(e.name);
    // The checks that follow use the pointer, so an extension that is not in the pool ends the
    // test here, with its name in the message.
    ASSERT_NE(f, nullptr) << e.name;
    EXPECT_EQ(f->number(), e.number) << e.name;
    // For an extension, containing_type is the message being extended and not the place where the
    // extension is declared. This is what tells an option for methods from an option for messages.
    EXPECT_EQ(f->containing_type()->full_name(), e.extendee) << e.name;
    EXPECT_EQ(f->json_name(), e.json) << e.name;
    // A change of label would alter how the generated accessors are called, and the size-based
    // checks in the annotation tests would no longer fit.
    EXPECT_EQ(f->is_repeated(), e.repeated) << e.name;
  }
  // Declaration order within options.proto.
  const pb::FileDescriptor* options = pool->FindFileByName("quorlin/api/common/v1/options.proto");
  // The exact count comes first and is fatal, since the three lines below index the extensions by
  // position. It also means that a fourth extension in this file has to be added here and to the
  // list above.
  ASSERT_EQ(options->extension_count(), 3);
  EXPECT_EQ(options->extension(0)->name(), "required_permission");
  EXPECT_EQ(options->extension(1)->name(), "method_authorization");
  EXPECT_EQ(options->extension(2)->name(), "collection_authorization");
}

// Stands in for a written list of values: the position of a value must equal its number, its name
// must have the common prefix, and two names are fixed near the ends. A value appended at the end
// needs a new count and a new last name here.
TEST(SchemaTable, KafkaApiKeysAreNumberedConsecutively) {
  const pb::EnumDescriptor* e = quorlin::api::common::v1::KafkaAPIKey_descriptor();
  // 92 values numbered from 0 end at 91. The count is fatal because the last line reads the value
  // at index 91.
  ASSERT_EQ(e->value_count(), 92);
  for (int i = 0; i < e->value_count(); ++i) {
    // Descriptors keep values in declaration order, so equality with the index rules out gaps,
    // repeated numbers and swapped declarations at once. A removed value in the middle would shift
    // the later ones and report each of them.
    EXPECT_EQ(e->value(i)->number(), i) << e->value(i)->name();
    // Searching backwards from position 0 can match only at the start. The result is 0 if the name
    // begins with the prefix and npos if it does not, even when the prefix occurs later in the
    // name.
    EXPECT_EQ(e->value(i)->name().rfind("KAFKA_API_KEY_", 0), 0u) << e->value(i)->name();
  }
  // The loop looks at numbers and prefixes but not at which name has which number. Fixing a name
  // at 1 and another at 91 catches a list of names that has slipped by one place as a whole.
  EXPECT_EQ(e->value(1)->name(), "KAFKA_API_KEY_PRODUCE");
  EXPECT_EQ(e->value(91)->name(), "KAFKA_API_KEY_DELETE_SHARE_GROUP_OFFSETS");
}

}  // namespace
}  // namespace zorv::api_test
