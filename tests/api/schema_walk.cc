/*
 * Reads protobuf descriptors and the options attached to them, and turns both into strings.
 * AllFiles supplies the file descriptors, MessagesOf flattens one file into its messages, and
 * AllMessages joins those lists for CelRuleRows to walk. FieldRows, StandardRules and EnumRow
 * instead start from a descriptor the caller already holds, which FindMessage can look up by name.
 * ShortName and FindMessage share one package list: the first strips a prefix from it, the second
 * puts one back. Rows keep declaration order, so a reordered schema changes the output.
 */
#include "api/schema_walk.h"

#include <gtest/gtest.h>

#include "buf/validate/validate.pb.h"
#include "google/api/field_behavior.pb.h"
#include "quorlin/api/common/v1/errordetails.pb.h"
#include "quorlin/api/common/v1/kafka_api_key.pb.h"
#include "quorlin/api/common/v1/linthint.pb.h"
#include "quorlin/api/common/v1/money.pb.h"
#include "quorlin/api/common/v1/options.pb.h"
#include "quorlin/api/common/v1/pagination.pb.h"
#include "quorlin/api/common/v1/schema_registry.pb.h"
#include "quorlin/api/vyn/v1alpha1/llm_provider.pb.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"
#include "quorlin/api/vyn/v1alpha1/oauth_connection.pb.h"
#include "quorlin/api/vyn/v1alpha1/oauth_provider.pb.h"
#include "quorlin/api/vyn/v1alpha1/token_vault_admin.pb.h"

namespace zorv::api_test {

namespace pb = google::protobuf;
namespace common = quorlin::api::common::v1;
namespace vyn = quorlin::api::vyn::v1alpha1;

namespace {

// The trailing dots matter: prefixes are cut off or glued on as they stand. Order matters too, as
// FindMessage takes the first package that has the name.
constexpr std::string_view kPackages[] = {"quorlin.api.vyn.v1alpha1.", "quorlin.api.common.v1."};

void AddWithNested(const pb::Descriptor* d, std::vector<const pb::Descriptor*>& out) {
  out.push_back(d);
  for (int i = 0; i < d->nested_type_count(); ++i) AddWithNested(d->nested_type(i), out);
}

std::string TypeOf(const pb::FieldDescriptor* f) {
  // Must come first: a map field is really a repeated field of a generated entry message, and
  // would otherwise show that entry's name.
  if (f->is_map()) {
    return "map<" + TypeOf(f->message_type()->map_key()) + "," + TypeOf(f->message_type()->map_value()) + ">";
  }
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: return ShortName(f->message_type()->full_name());
    case pb::FieldDescriptor::CPPTYPE_ENUM: return ShortName(f->enum_type()->full_name());
    // type_name() keeps the declared type, where cpp_type() merges several: string and bytes share
    // one cpp_type, as do uint32 and fixed32.
    default: return f->type_name();
  }
}

}  // namespace

std::vector<const pb::FileDescriptor*> AllFiles() {
  // One type per file is enough, since file() leads to everything declared beside it. A new schema
  // file needs an entry here, and its package in kPackages if that is new.
  return {
      common::MethodAuthorization::descriptor()->file(),
      common::SchemaRegistryOptions::descriptor()->file(),
      common::KeySetPageToken::descriptor()->file(),
      common::LintHint::descriptor()->file(),
      common::Money::descriptor()->file(),
      common::ErrorStatus::descriptor()->file(),
      common::KafkaAPIKey_descriptor()->file(),
      vyn::MCPServer::descriptor()->file(),
      vyn::LLMProvider::descriptor()->file(),
      vyn::OAuthProvider::descriptor()->file(),
      vyn::Connection::descriptor()->file(),
      vyn::AdminConnection::descriptor()->file(),
  };
}

namespace {

// A file joins protobuf's generated pool when first used; the tests look the schema up by name, so
// every file is used before any test runs.
class EveryFileInThePool : public ::testing::Environment {
 public:
  void SetUp() override { AllFiles(); }
};
// Initialised before main, so the environment is registered before the tests start. GoogleTest
// takes ownership and deletes it.
[[maybe_unused]] const ::testing::Environment* const kEveryFileInThePool =
    ::testing::AddGlobalTestEnvironment(new EveryFileInThePool);

}  // namespace

std::vector<const pb::Descriptor*> MessagesOf(const pb::FileDescriptor* file) {
  std::vector<const pb::Descriptor*> out;
  for (int i = 0; i < file->message_type_count(); ++i) AddWithNested(file->message_type(i), out);
  return out;
}

std::vector<const pb::Descriptor*> AllMessages() {
  std::vector<const pb::Descriptor*> out;
  for (const pb::FileDescriptor* file : AllFiles()) {
    for (const pb::Descriptor* d : MessagesOf(file)) {
      // Map entries are generated, not declared; TypeOf already shows their key and value types.
      if (!d->options().map_entry()) out.push_back(d);
    }
  }
  return out;
}

std::string ShortName(std::string_view full_name) {
  for (std::string_view package : kPackages) {
    // substr clamps its length, so a name shorter than the prefix just compares unequal.
    if (full_name.substr(0, package.size()) == package) return std::string(full_name.substr(package.size()));
  }
  return std::string(full_name);
}

const pb::Descriptor* FindMessage(std::string_view short_name) {
  AllFiles();  // links every file into the generated pool
  for (std::string_view package : kPackages) {
    const pb::Descriptor* d =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(package) + std::string(short_name));
    if (d != nullptr) return d;
  }
  return nullptr;
}

std::vector<std::string> FieldRows(const pb::Descriptor* message) {
  std::vector<std::string> rows;
  for (int i = 0; i < message->field_count(); ++i) {
    const pb::FieldDescriptor* f = message->field(i);
    std::string row = std::to_string(f->number()) + " " + f->name() + " ";
    if (f->is_repeated() && !f->is_map()) row += "repeated ";
    // json_name() falls back to the lowerCamelCase form of the field name when the schema sets
    // none, so each row has one.
    row += TypeOf(f) + " json=" + f->json_name();
    if (f->has_presence() && f->containing_oneof() == nullptr && !f->is_repeated() &&
        f->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) {
      row += " optional";  // explicit presence on a scalar: never intended in these files
    }
    if (f->containing_oneof() != nullptr) row += " oneof=" + f->containing_oneof()->name();
    rows.push_back(row);
  }
  return rows;
}

std::string StandardRules(const pb::FieldDescriptor* field) {
  // A copy, because whatever gets rendered is then cleared from it; what remains at the end is
  // reported as "other".
  pb::FieldOptions options = field->options();
  std::vector<std::string> parts;
  parts.reserve(options.ExtensionSize(google::api::field_behavior));
  for (int i = 0; i < options.ExtensionSize(google::api::field_behavior); ++i) {
    parts.push_back("behaviour:" +
                    google::api::FieldBehavior_Name(options.GetExtension(google::api::field_behavior, i)));
  }
  buf::validate::FieldRules rules = options.GetExtension(buf::validate::field);
  rules.clear_cel();  // custom rules are compared on their own
  // An explicit false is told apart from a rule that was never set.
  if (rules.has_required()) parts.emplace_back(rules.required() ? "required" : "required:false");
  rules.clear_required();
  if (rules.has_string()) {
    buf::validate::StringRules* s = rules.mutable_string();
    if (s->has_min_len()) parts.push_back("min_len:" + std::to_string(s->min_len()));
    if (s->has_max_len()) parts.push_back("max_len:" + std::to_string(s->max_len()));
    if (s->has_pattern()) parts.push_back("pattern:" + s->pattern());
    s->clear_min_len();
    s->clear_max_len();
    s->clear_pattern();
    // An empty submessage still takes bytes in its parent. With min_len:1 alone, the cleared
    // string rules would otherwise leave rules non-empty and add a stray "other:".
    if (s->ByteSizeLong() == 0) rules.clear_string();
  }
  if (rules.has_repeated()) {
    buf::validate::RepeatedRules* r = rules.mutable_repeated();
    if (r->has_min_items()) parts.push_back("min_items:" + std::to_string(r->min_items()));
    r->clear_min_items();
    if (r->has_items()) {
      buf::validate::FieldRules* items = r->mutable_items();
      // Checked before mutable_string(), which would create string rules where there are none.
      // Only min_len is rendered for items; a max_len there ends up in "other". Clearing then runs
      // from the inside out: string, items, repeated.
      if (items->has_string() && items->string().has_min_len()) {
        parts.push_back("items.min_len:" + std::to_string(items->string().min_len()));
        items->mutable_string()->clear_min_len();
        if (items->string().ByteSizeLong() == 0) items->clear_string();
      }
      if (items->ByteSizeLong() == 0) r->clear_items();
    }
    if (r->ByteSizeLong() == 0) rules.clear_repeated();
  }
  // Whatever is left was not meant to be there.
  if (rules.ByteSizeLong() != 0) parts.push_back("other:" + rules.ShortDebugString());
  // Same subtraction one level up: an option such as deprecated survives it and gets its own
  // "other:", separate from the one for leftover rules.
  options.ClearExtension(google::api::field_behavior);
  options.ClearExtension(buf::validate::field);
  if (options.ByteSizeLong() != 0) parts.push_back("other:" + options.ShortDebugString());

  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

std::vector<std::string> CelRuleRows() {
  std::vector<std::string> rows;
  auto add = [&rows](const std::string& owner, const buf::validate::Rule& r) {
    rows.push_back(owner + " | " + r.id() + " | " + r.message() + " | " + r.expression());
  };
  for (const pb::Descriptor* d : AllMessages()) {
    // GetExtension gives the default instance when the option is unset, so a message without rules
    // adds no rows. A message's own rules precede those of its fields.
    for (const buf::validate::Rule& r : d->options().GetExtension(buf::validate::message).cel()) {
      add(ShortName(d->full_name()), r);
    }
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      // Reads only rules set directly on the field; those nested under repeated.items stay in
      // StandardRules' "other".
      for (const buf::validate::Rule& r : f->options().GetExtension(buf::validate::field).cel()) {
        add(ShortName(f->full_name()), r);
      }
    }
  }
  return rows;
}

std::string EnumRow(const pb::EnumDescriptor* e) {
  // name() is the bare name, so an enum nested in a message appears without its parent, unlike in
  // FieldRows.
  std::string row = e->name() + ":";
  for (int i = 0; i < e->value_count(); ++i) {
    row += " " + e->value(i)->name() + "=" + std::to_string(e->value(i)->number());
  }
  return row;
}

}  // namespace zorv::api_test
