// How the generated gateway API types behave on the wire, in text and JSON, and how their
// annotations read back from the descriptors — both through the typed extensions and by name,
// as a tool holding only a descriptor pool would read them.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/schema_walk.h"
#include "buf/validate/validate.pb.h"
#include "quorlin/api/common/v1/kafka_api_key.pb.h"
#include "quorlin/api/common/v1/money.pb.h"
#include "quorlin/api/common/v1/options.pb.h"
#include "quorlin/api/common/v1/schema_registry.pb.h"
#include "quorlin/api/vyn/v1alpha1/llm_provider.pb.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"
#include "quorlin/api/vyn/v1alpha1/oauth_connection.pb.h"
#include "quorlin/api/vyn/v1alpha1/oauth_provider.pb.h"

namespace zorv::api_test {
namespace {

namespace pb = google::protobuf;
namespace common = quorlin::api::common::v1;
namespace vyn = quorlin::api::vyn::v1alpha1;

// Wire-format builders, so that inputs do not come from the encoder under test.
std::string Varint(uint64_t v) {
  // Emits seven bits at a time, lowest group first, with the top bit set on each byte that has a
  // successor. 300 becomes AC 02, and 0 skips the loop and becomes the single byte 00.
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}
// The wire type fills the low three bits and the field number the bits above: field 2 with wire
// type 2 gives 12 hex. The key is itself a varint, so a number such as 15351 takes three bytes.
std::string Tag(int number, int wire_type) { return Varint((static_cast<uint64_t>(number) << 3) | wire_type); }
std::string VarintField(int number, uint64_t v) { return Tag(number, 0) + Varint(v); }
// The length counts payload bytes and comes before them. A nested message has the same shape as a
// string, so passing another builder's result as the payload builds a submessage, as the oneof
// test does.
std::string BytesField(int number, const std::string& payload) {
  return Tag(number, 2) + Varint(payload.size()) + payload;
}

// A lookup by name refers to no symbol of the generated code, so a static link could leave those
// object files out and the pool would not know the service. The two descriptor() calls create that
// reference; their results are not needed. Another service's file must be referred to in the same
// way before it can be found here.
const pb::ServiceDescriptor* Service(const char* name) {
  vyn::MCPServer::descriptor();   // links mcp_server.proto
  vyn::Connection::descriptor();  // links oauth_connection.proto
  return pb::DescriptorPool::generated_pool()->FindServiceByName(std::string("quorlin.api.vyn.v1alpha1.") + name);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The null pointer
// therefore still reaches the caller, and the tests check it again with ASSERT_NE before using it.
// The service itself must not be null.
const pb::MethodDescriptor* Method(const pb::ServiceDescriptor* service, const char* name) {
  const pb::MethodDescriptor* m = service->FindMethodByName(name);
  EXPECT_NE(m, nullptr) << name;
  return m;
}

// Reads a method's options the way a generic tool does: re-parse the serialized options as a
// dynamic MethodOptions over the descriptor pool, then find the extension and its fields by name.
class OptionsByName {
 public:
  explicit OptionsByName(const pb::MethodDescriptor* method) {
    const pb::DescriptorPool* pool = pb::DescriptorPool::generated_pool();
    // With delegation on, the factory would hand out the compiled classes for descriptors from the
    // generated pool, and the check by name would run through the same types as the typed check.
    factory_.SetDelegateToGeneratedFactory(false);
    const pb::Descriptor* options_type = pool->FindMessageTypeByName("google.protobuf.MethodOptions");
    options_.reset(factory_.GetPrototype(options_type)->New());
    std::string bytes = method->options().SerializeAsString();
    pb::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    // Extensions met during parsing are looked up in this pool and built by this factory, so the
    // annotation becomes a dynamic submessage. Member passes the same factory when it reads them
    // back.
    in.SetExtensionRegistry(pool, &factory_);
    // The message is freshly made, so merging into it gives the same result as parsing. The
    // partial form does not fail on unset required fields.
    EXPECT_TRUE(options_->MergePartialFromCodedStream(&in));
  }

  // The names of the extensions set, in field-number order.
  std::vector<std::string> SetExtensions() const {
    std::vector<const pb::FieldDescriptor*> fields;
    // Reports ordinary options as well as extensions. A test that compares the result with a
    // single extension name therefore also shows that no other known option is set on the method.
    options_->GetReflection()->ListFields(*options_, &fields);
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const pb::FieldDescriptor* f : fields) names.push_back(f->full_name());
    return names;
  }

  // A string member of a message-typed extension, "" when unset.
  std::string Member(const char* extension, const char* path) const {
    const pb::FieldDescriptor* ext = pb::DescriptorPool::generated_pool()->FindExtensionByName(extension);
    EXPECT_NE(ext, nullptr) << extension;
    const pb::Message* m = &options_->GetReflection()->GetMessage(*options_, ext, &factory_);
    std::string rest = path;
    // For "each.resource_type" the first pass takes "each", moves m to that submessage and leaves
    // "resource_type", which has no dot and ends the loop.
    for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1)) {
      const pb::FieldDescriptor* f = m->GetDescriptor()->FindFieldByName(rest.substr(0, dot));
      m = &m->GetReflection()->GetMessage(*m, f, &factory_);
    }
    const pb::FieldDescriptor* f = m->GetDescriptor()->FindFieldByName(rest);
    EXPECT_NE(f, nullptr) << path;
    // A bool is turned into text so that skip can be compared like the string members; an unset
    // one reads as "false", not as an empty string.
    if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_BOOL)
      return m->GetReflection()->GetBool(*m, f) ? "true" : "false";
    return m->GetReflection()->GetString(*m, f);
  }

 private:
  // Declared before options_ because members are destroyed in reverse order and a dynamic message
  // must not outlive the factory that made it. It is mutable because the const Member has to pass
  // a non-const factory to reflection.
  mutable pb::DynamicMessageFactory factory_;
  std::unique_ptr<pb::Message> options_;
};

TEST(Annotations, GetMCPServerCarriesItsMethodAuthorization) {
  const pb::MethodDescriptor* get = Method(Service("MCPServerService"), "GetMCPServer");
  ASSERT_NE(get, nullptr);

  ASSERT_TRUE(get->options().HasExtension(common::method_authorization));
  const common::MethodAuthorization& typed = get->options().GetExtension(common::method_authorization);
  EXPECT_EQ(typed.resource_type(), "mcpservers");
  EXPECT_EQ(typed.id_getter_cel(), "request.name");
  EXPECT_EQ(typed.permission(), "dataplane_vyn_mcpserver_get");
  EXPECT_FALSE(typed.skip());

  // The raw options hold field 15355.
  pb::UnknownFieldSet raw;
  // An UnknownFieldSet has no schema, so what it shows is the bare number on the wire, free of
  // extension lookup. A count of one means that the options carry this annotation and nothing
  // else.
  ASSERT_TRUE(raw.ParseFromString(get->options().SerializeAsString()));
  ASSERT_EQ(raw.field_count(), 1);
  EXPECT_EQ(raw.field(0).number(), 15355);

  OptionsByName by_name(get);
  EXPECT_EQ(by_name.SetExtensions(), std::vector<std::string>{"quorlin.api.common.v1.method_authorization"});
  const char* ext = "quorlin.api.common.v1.method_authorization";
  EXPECT_EQ(by_name.Member(ext, "resource_type"), "mcpservers");
  EXPECT_EQ(by_name.Member(ext, "id_getter_cel"), "request.name");
  EXPECT_EQ(by_name.Member(ext, "permission"), "dataplane_vyn_mcpserver_get");
  EXPECT_EQ(by_name.Member(ext, "skip"), "false");
}

TEST(Annotations, ListMCPServersCarriesCollectionAuthorizationOnly) {
  const pb::MethodDescriptor* list = Method(Service("MCPServerService"), "ListMCPServers");
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->options().HasExtension(common::method_authorization));
  // Reading the size of a repeated extension is the presence test, since HasExtension works only
  // for singular ones.
  EXPECT_EQ(list->options().ExtensionSize(common::required_permission), 0);

  OptionsByName by_name(list);
  const char* ext = "quorlin.api.common.v1.collection_authorization";
  EXPECT_EQ(by_name.SetExtensions(), std::vector<std::string>{ext});
  EXPECT_EQ(by_name.Member(ext, "collection_getter_cel"), "response.mcp_servers");
  EXPECT_EQ(by_name.Member(ext, "each.resource_type"), "mcpservers");
  EXPECT_EQ(by_name.Member(ext, "each.id_getter_cel"), "each.name");
  EXPECT_EQ(by_name.Member(ext, "each.permission"), "dataplane_vyn_mcpserver_get");
}

TEST(Annotations, CallbackSkipsAuthorizationAndSetsNothingElse) {
  const pb::MethodDescriptor* callback = Method(Service("OAuthConnectionService"), "Callback");
  ASSERT_NE(callback, nullptr);
  // GetExtension returns an empty default when the extension is unset, which would serialize to no
  // bytes. The comparison with 20 01 therefore proves presence and content together.
  const common::MethodAuthorization& auth = callback->options().GetExtension(common::method_authorization);
  // skip (4) = true and not one byte more.
  EXPECT_EQ(auth.SerializeAsString(), VarintField(4, 1));
  OptionsByName by_name(callback);
  EXPECT_EQ(by_name.SetExtensions(), std::vector<std::string>{"quorlin.api.common.v1.method_authorization"});
  EXPECT_EQ(by_name.Member("quorlin.api.common.v1.method_authorization", "skip"), "true");
}

TEST(Annotations, RequiredPermissionKeepsEveryValueInOrder) {
  // Two occurrences of field 15351, as another schema listing two permissions would encode them.
  std::string bytes =
      BytesField(15351, "dataplane_vyn_mcpserver_list") + BytesField(15351, "dataplane_vyn_mcpserver_get");
  pb::MethodOptions options;
  ASSERT_TRUE(options.ParseFromString(bytes));
  ASSERT_EQ(options.ExtensionSize(common::required_permission), 2);
  EXPECT_EQ(options.GetExtension(common::required_permission, 0), "dataplane_vyn_mcpserver_list");
  EXPECT_EQ(options.GetExtension(common::required_permission, 1), "dataplane_vyn_mcpserver_get");
  // Each string is written under its own tag in the order it was added, so re-encoding must give
  // back the hand-built input byte for byte.
  EXPECT_EQ(options.SerializeAsString(), bytes);

  // And by name, through reflection.
  const pb::FieldDescriptor* ext =
      pb::DescriptorPool::generated_pool()->FindExtensionByName("quorlin.api.common.v1.required_permission");
  ASSERT_NE(ext, nullptr);
  ASSERT_EQ(options.GetReflection()->FieldSize(options, ext), 2);
  EXPECT_EQ(options.GetReflection()->GetRepeatedString(options, ext, 1), "dataplane_vyn_mcpserver_get");
}

TEST(Annotations, MCPServerNamesItsSchemaRegistrySubject) {
  const pb::MessageOptions& options = vyn::MCPServer::descriptor()->options();
  EXPECT_EQ(options.GetExtension(common::schema_registry).subject(), "quorlin.vyn.mcp-servers-value");
  const pb::FieldDescriptor* ext =
      pb::DescriptorPool::generated_pool()->FindExtensionByName("quorlin.api.common.v1.schema_registry");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->number(), 15360);
  EXPECT_TRUE(options.GetReflection()->HasField(options, ext));
}

TEST(Annotations, LLMProviderNameRulesDifferBetweenCreateAndUpdate) {
  const buf::validate::FieldRules& create =
      vyn::LLMProviderCreate::descriptor()->FindFieldByName("name")->options().GetExtension(buf::validate::field);
  ASSERT_EQ(create.cel_size(), 1);
  EXPECT_EQ(create.cel(0).id(), "llm_provider_create.name_required");
  EXPECT_EQ(create.cel(0).message(), "Provider name is required.");
  EXPECT_EQ(create.cel(0).expression(), "this.size() > 0");
  EXPECT_TRUE(create.required());
  EXPECT_EQ(create.string().min_len(), 1u);
  EXPECT_EQ(create.string().max_len(), 63u);
  EXPECT_EQ(create.string().pattern(), "^[a-z][a-z0-9-]*$");

  buf::validate::FieldRules update =
      vyn::LLMProviderUpdate::descriptor()->FindFieldByName("name")->options().GetExtension(buf::validate::field);
  EXPECT_EQ(update.cel_size(), 0);
  // Works on a copy because the descriptor's options are const. Once the CEL rule is removed,
  // equal bytes show that it was the only difference, including for rules that the checks above do
  // not name.
  buf::validate::FieldRules create_without_cel = create;
  create_without_cel.clear_cel();
  EXPECT_EQ(update.SerializeAsString(), create_without_cel.SerializeAsString());
}

TEST(Wire, EmptyListRequestAndResponse) {
  vyn::ListMCPServersRequest request;
  EXPECT_EQ(request.SerializeAsString(), "");

  vyn::ListMCPServersResponse response;
  ASSERT_TRUE(response.ParseFromString(""));
  EXPECT_EQ(response.mcp_servers_size(), 0);
  EXPECT_EQ(response.next_page_token(), "");
}

TEST(Wire, MCPServerReadsDefaultsWhenFieldsAreAbsent) {
  vyn::MCPServer server;
  ASSERT_TRUE(server.ParseFromString(BytesField(2, "files")));
  EXPECT_EQ(server.name(), "files");
  EXPECT_FALSE(server.enabled());
  EXPECT_EQ(server.url(), "");
  EXPECT_EQ(server.description(), "");
  EXPECT_EQ(server.backend_case(), vyn::MCPServer::BACKEND_NOT_SET);
}

TEST(Wire, UnassignedMCPServerNumbersSurviveAsUnknownFields) {
  // Covers three wire types: a varint, a length-delimited value and a fixed32. The last is written
  // by hand as tag 2D and four bytes, lowest first, and so reads back as 0x04030201.
  std::string unknown = VarintField(1, 42) + BytesField(4, "four") + Tag(5, 5) + std::string("\x01\x02\x03\x04", 4);
  vyn::MCPServer server;
  // Field 7 comes after the unknown fields, so enabled being true shows that the parser skipped
  // each of them by its exact length.
  ASSERT_TRUE(server.ParseFromString(BytesField(2, "files") + unknown + VarintField(7, 1)));
  EXPECT_EQ(server.name(), "files");
  EXPECT_TRUE(server.enabled());

  const pb::UnknownFieldSet& kept = server.GetReflection()->GetUnknownFields(server);
  ASSERT_EQ(kept.field_count(), 3);
  EXPECT_EQ(kept.field(0).number(), 1);
  EXPECT_EQ(kept.field(0).varint(), 42u);
  EXPECT_EQ(kept.field(1).number(), 4);
  EXPECT_EQ(kept.field(1).length_delimited(), "four");
  EXPECT_EQ(kept.field(2).number(), 5);
  EXPECT_EQ(kept.field(2).fixed32(), 0x04030201u);

  // Known fields come first on re-encoding, the unknown ones follow unchanged.
  EXPECT_EQ(server.SerializeAsString(), BytesField(2, "files") + VarintField(7, 1) + unknown);
}

TEST(Wire, OneofKeepsTheMemberThatCameLast) {
  std::string remote = BytesField(10, BytesField(1, "https://a.example"));
  // A member without content still has its tag and a zero length on the wire, and that is enough
  // to select it in the oneof.
  std::string managed = BytesField(11, "");

  vyn::MCPServer server;
  ASSERT_TRUE(server.ParseFromString(remote + managed));
  EXPECT_EQ(server.backend_case(), vyn::MCPServer::kManaged);
  EXPECT_FALSE(server.has_remote());
  EXPECT_EQ(server.remote().url(), "");  // the cleared member reads as absent

  // ParseFromString clears the message first, so the result depends on this input alone and not on
  // the managed member left from the first half.
  ASSERT_TRUE(server.ParseFromString(managed + remote));
  EXPECT_EQ(server.backend_case(), vyn::MCPServer::kRemote);
  EXPECT_FALSE(server.has_managed());
  EXPECT_EQ(server.remote().url(), "https://a.example");
}

TEST(Wire, OpenEnumsKeepNumbersTheyDoNotName) {
  vyn::MCPServer server;
  // The input puts field 13 before field 3, while the serializer writes in number order. The
  // expected output below is therefore 18 09 68 07, with both unnamed numbers kept.
  ASSERT_TRUE(server.ParseFromString(VarintField(13, 7) + VarintField(3, 9)));
  EXPECT_EQ(static_cast<int>(server.credential_mode()), 7);
  EXPECT_EQ(static_cast<int>(server.type()), 9);
  EXPECT_EQ(server.SerializeAsString(), VarintField(3, 9) + VarintField(13, 7));
  EXPECT_FALSE(vyn::CredentialMode_IsValid(7));

  // No message holds a KafkaAPIKey, so decode one through a message built at run time around it.
  pb::DescriptorPool pool(pb::DescriptorPool::generated_pool());
  pb::FileDescriptorProto file;
  file.set_name("kafka_holder.proto");
  file.set_syntax("proto3");
  file.add_dependency("quorlin/api/common/v1/kafka_api_key.proto");
  pb::FieldDescriptorProto* key = file.add_message_type()->add_field();
  file.mutable_message_type(0)->set_name("Holder");
  key->set_name("key");
  key->set_number(1);
  key->set_type(pb::FieldDescriptorProto::TYPE_ENUM);
  key->set_type_name(".quorlin.api.common.v1.KafkaAPIKey");
  common::KafkaAPIKey_descriptor();  // links the enum's file into the generated pool
  ASSERT_NE(pool.BuildFile(file), nullptr);
  pb::DynamicMessageFactory factory(&pool);
  std::unique_ptr<pb::Message> holder(factory.GetPrototype(pool.FindMessageTypeByName("Holder"))->New());
  // 92 is one past the last named value, 91, so it tests that an open enum keeps a number beyond
  // its range.
  ASSERT_TRUE(holder->ParseFromString(VarintField(1, 92)));
  const pb::FieldDescriptor* f = holder->GetDescriptor()->FindFieldByName("key");
  EXPECT_EQ(holder->GetReflection()->GetEnumValue(*holder, f), 92);
  EXPECT_EQ(holder->SerializeAsString(), VarintField(1, 92));
  EXPECT_EQ(common::KafkaAPIKey_Name(static_cast<common::KafkaAPIKey>(91)), "KAFKA_API_KEY_DELETE_SHARE_GROUP_OFFSETS");
  EXPECT_EQ(common::KafkaAPIKey_Name(static_cast<common::KafkaAPIKey>(92)), "");
}

TEST(Wire, MapFieldsEncodeAsEntryMessagesUnderTheirOwnNumbers) {
  // The same two maps have different field numbers in the two messages, so each case brings its
  // own pair.
  struct Case {
    const char* name;
    std::unique_ptr<pb::Message> message;
    int auth_number;
    int token_number;
  };
  std::vector<Case> cases;
  {
    auto p = std::make_unique<vyn::OAuthProvider>();
    (*p->mutable_extra_auth_params())["prompt"] = "consent";
    (*p->mutable_extra_auth_params())["access_type"] = "offline";
    (*p->mutable_extra_token_params())["audience"] = "api";
    cases.push_back({"OAuthProvider", std::move(p), 12, 13});
  }
  {
    auto p = std::make_unique<vyn::OAuthProviderUpdate>();
    (*p->mutable_extra_auth_params())["prompt"] = "consent";
    (*p->mutable_extra_auth_params())["access_type"] = "offline";
    (*p->mutable_extra_token_params())["audience"] = "api";
    cases.push_back({"OAuthProviderUpdate", std::move(p), 11, 12});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing without a schema shows a map as what it is on the wire: a repeated message with the
    // key in field 1 and the value in field 2.
    pb::UnknownFieldSet wire;
    ASSERT_TRUE(wire.ParseFromString(c.message->SerializeAsString()));
    // Map entries have no fixed order on the wire, so they are gathered into sorted maps before
    // being compared.
    std::map<std::string, std::string> auth, token;
    for (int i = 0; i < wire.field_count(); ++i) {
      const pb::UnknownField& field = wire.field(i);
      ASSERT_EQ(field.type(), pb::UnknownField::TYPE_LENGTH_DELIMITED);
      pb::UnknownFieldSet entry;
      ASSERT_TRUE(entry.ParseFromString(field.length_delimited()));
      ASSERT_EQ(entry.field_count(), 2);
      EXPECT_EQ(entry.field(0).number(), 1);  // key
      EXPECT_EQ(entry.field(1).number(), 2);  // value
      auto& target = field.number() == c.auth_number ? auth : token;
      // The choice above sends any number other than the auth one to token, so a stray field has
      // to be stopped here before it is stored.
      ASSERT_TRUE(field.number() == c.auth_number || field.number() == c.token_number) << field.number();
      target[entry.field(0).length_delimited()] = entry.field(1).length_delimited();
    }
    EXPECT_EQ(auth, (std::map<std::string, std::string>{{"prompt", "consent"}, {"access_type", "offline"}}));
    EXPECT_EQ(token, (std::map<std::string, std::string>{{"audience", "api"}}));

    const pb::FieldDescriptor* map = c.message->GetDescriptor()->FindFieldByName("extra_auth_params");
    EXPECT_TRUE(map->is_map());
    EXPECT_EQ(map->message_type()->name(), "ExtraAuthParamsEntry");
    EXPECT_TRUE(map->message_type()->options().map_entry());
  }
}

TEST(Enums, OAuthGrantTypeHasNoNameForTwo) {
  const pb::EnumDescriptor* e = vyn::OAuthGrantType_descriptor();
  // The three values are 0, 1 and 3. The gap at 2 must give no descriptor, no validity and an
  // empty name.
  EXPECT_EQ(e->value_count(), 3);
  EXPECT_EQ(e->FindValueByNumber(2), nullptr);
  EXPECT_FALSE(vyn::OAuthGrantType_IsValid(2));
  EXPECT_EQ(vyn::OAuthGrantType_Name(static_cast<vyn::OAuthGrantType>(2)), "");
  EXPECT_EQ(vyn::OAuthGrantType_Name(vyn::OAUTH_GRANT_TYPE_TOKEN_EXCHANGE), "OAUTH_GRANT_TYPE_TOKEN_EXCHANGE");
  vyn::OAuthGrantType parsed = vyn::OAUTH_GRANT_TYPE_UNSPECIFIED;
  ASSERT_TRUE(vyn::OAuthGrantType_Parse("OAUTH_GRANT_TYPE_TOKEN_EXCHANGE", &parsed));
  EXPECT_EQ(parsed, 3);

  vyn::LLMProviderType bedrock = vyn::LLM_PROVIDER_TYPE_UNSPECIFIED;
  ASSERT_TRUE(vyn::LLMProviderType_Parse("LLM_PROVIDER_TYPE_BEDROCK", &bedrock));
  EXPECT_EQ(bedrock, 4);
}

TEST(TextAndJson, MoneyPrintsTheDoubledCurrencyPrefix) {
  common::Money money;
  money.set_amount("1250");
  money.set_currency(static_cast<common::Currency>(1));
  std::string text;
  ASSERT_TRUE(pb::TextFormat::PrintToString(money, &text));
  EXPECT_EQ(text, "amount: \"1250\"\ncurrency: CURRENCY_CURRENCY_USD_CENTS\n");
}

TEST(TextAndJson, JsonUsesLowerCamelNames) {
  // The underscore is dropped and the letter after it raised, which gives "userOauth" and not
  // "userOAuth". The JSON text below depends on that spelling.
  EXPECT_EQ(vyn::MCPAuthConfig::descriptor()->FindFieldByName("user_oauth")->json_name(), "userOauth");

  vyn::MCPAuthConfig auth;
  auth.mutable_user_oauth()->set_provider_name("github");
  std::string json;
  ASSERT_TRUE(pb::util::MessageToJsonString(auth, &json).ok());
  EXPECT_EQ(json, R"({"userOauth":{"providerName":"github"}})");

  vyn::ListLLMProvidersResponse list;
  ASSERT_TRUE(pb::util::JsonStringToMessage(R"({"llmProviders":[{"name":"claude","openaiConfig":{"apiKeyRef":"KEY"},)"
                                            R"("createdAt":"2024-01-02T03:04:05Z"}],"nextPageToken":"p2"})",
                                            &list)
                  .ok());
  ASSERT_EQ(list.llm_providers_size(), 1);
  EXPECT_EQ(list.llm_providers(0).name(), "claude");
  EXPECT_EQ(list.llm_providers(0).openai_config().api_key_ref(), "KEY");
  // 2024-01-02 begins at 1704153600, and 03:04:05 adds 11045 seconds.
  EXPECT_EQ(list.llm_providers(0).created_at().seconds(), 1704164645);
  EXPECT_EQ(list.next_page_token(), "p2");
}

}  // namespace
}  // namespace zorv::api_test
