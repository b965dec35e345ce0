// Walks the compiled gateway API schema and renders its parts as short comparable lines, so the
// tests can hold the schema against plain tables.
#pragma once

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>
#include <vector>

namespace zorv::api_test {

// Our twelve schema files, each linked in through one of its generated types.
std::vector<const google::protobuf::FileDescriptor*> AllFiles();

// A file's messages in declaration order, each followed by its nested messages (map entries too).
std::vector<const google::protobuf::Descriptor*> MessagesOf(const google::protobuf::FileDescriptor* file);

// Every message of AllFiles() except map entries.
std::vector<const google::protobuf::Descriptor*> AllMessages();

// "quorlin.api.vyn.v1alpha1.X.y" -> "X.y"; names of other packages stay whole.
std::string ShortName(std::string_view full_name);

// A message of our packages by its short name, or nullptr.
const google::protobuf::Descriptor* FindMessage(std::string_view short_name);

// One line per field in declaration order: "12 url string json=url", "10 remote RemoteMCPConfig
// json=remote oneof=backend", "6 tools repeated MCPTool json=tools", "12 extra map<string,string> ...".
std::vector<std::string> FieldRows(const google::protobuf::Descriptor* message);

// The field behaviours and protovalidate standard rules of a field ("behaviour:REQUIRED required
// min_len:1 max_len:63"); anything else set in the field's options is shown as "other:<text>".
std::string StandardRules(const google::protobuf::FieldDescriptor* field);

// Every custom (CEL) rule as "owner | id | message | expression", owner being "Message" or
// "Message.field".
std::vector<std::string> CelRuleRows();

// "Name: A=0 B=1".
std::string EnumRow(const google::protobuf::EnumDescriptor* e);

}  // namespace zorv::api_test
