// protoc-gen-zorv: what zorv adds to protobuf's C++ output. Run it in the same protoc invocation as
// --cpp_out and after it (--cpp_out=DIR --zorv_out=DIR): the validation methods go into protobuf's
// files through insertion points, which exist only within that one run.
#pragma once

#include <google/protobuf/compiler/code_generator.h>

#include <cstdint>
#include <string>

namespace zorv::protocgen {

class ZorvGenerator : public google::protobuf::compiler::CodeGenerator {
 public:
  bool Generate(const google::protobuf::FileDescriptor* file, const std::string& parameter,
                google::protobuf::compiler::GeneratorContext* context, std::string* error) const override;

  uint64_t GetSupportedFeatures() const override { return FEATURE_PROTO3_OPTIONAL; }
};

}  // namespace zorv::protocgen
