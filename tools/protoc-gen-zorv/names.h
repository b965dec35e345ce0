// How protobuf's C++ generator names things, for the code we insert next to its output and the
// clients that call it. libprotoc does not export its own naming helpers, so these follow its
// rules for the names our schemas use (no field is named after a C++ keyword).
#pragma once

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>

namespace zorv::protocgen {

// The one package whose messages get Validate()/ValidateAll(); its shared types (common/v1) and
// imported schemas are carried as they are.
inline constexpr std::string_view kValidatedPackage = "quorlin.api.vyn.v1alpha1";

// "quorlin.api.vyn.v1alpha1" → "::quorlin::api::vyn::v1alpha1"
std::string QualifiedNamespace(const google::protobuf::FileDescriptor* file);

// The C++ class of a message within its namespace: nested names are joined by "_"
// ("BedrockConfig_StaticCredentials"), as protobuf names them.
std::string ClassName(const google::protobuf::Descriptor* message);
std::string QualifiedClassName(const google::protobuf::Descriptor* message);

// Accessor names: protobuf lower-cases field and oneof names.
std::string FieldAccessor(const google::protobuf::FieldDescriptor* field);
std::string OneofAccessor(const google::protobuf::OneofDescriptor* oneof);

// The case enumerator of a oneof member ("kStaticKey") and of the empty oneof ("AUTH_NOT_SET").
std::string OneofCaseConstant(const google::protobuf::FieldDescriptor* field);
std::string OneofNotSetConstant(const google::protobuf::OneofDescriptor* oneof);

// The label validation errors give a field or oneof: split at "_", capitalise each part, join
// ("mcp_servers" → "McpServers").
std::string Label(std::string_view name);

// "quorlin/api/vyn/v1alpha1/mcp_server.proto" → "quorlin/api/vyn/v1alpha1/mcp_server"
std::string StripProto(std::string_view file_name);

// Whether a message of this type is validated where it appears as a field.
bool IsValidated(const google::protobuf::Descriptor* message);

}  // namespace zorv::protocgen
