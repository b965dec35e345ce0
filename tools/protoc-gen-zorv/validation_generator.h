// Validate()/ValidateAll() for every message of the validated package, inserted into protobuf's
// own C++ output: declarations into each class, definitions into the .pb.cc. The checks are
// structural only (a oneof case holds a value; nested messages of the package pass in turn) and
// come from the descriptors alone.
#pragma once

#include <google/protobuf/compiler/code_generator.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/printer.h>

namespace zorv::protocgen {

// One message's methods.
class MessageValidationGenerator {
 public:
  explicit MessageValidationGenerator(const google::protobuf::Descriptor* message);

  // Into the class body (insertion point class_scope:<full name>).
  void GenerateDeclarations(google::protobuf::io::Printer* printer) const;
  // Into the .pb.cc's package namespace.
  void GenerateDefinitions(google::protobuf::io::Printer* printer) const;

 private:
  bool HasChecks() const;
  void GenerateFieldCheck(google::protobuf::io::Printer* printer, const google::protobuf::FieldDescriptor* field) const;
  void GenerateOneofCheck(google::protobuf::io::Printer* printer, const google::protobuf::OneofDescriptor* oneof) const;

  const google::protobuf::Descriptor* message_;
};

// Every message of `file` (nested ones included, map entries excepted) when the file belongs to
// the validated package; nothing otherwise. Needs protobuf's C++ output of the same protoc run.
void GenerateValidation(const google::protobuf::FileDescriptor* file,
                        google::protobuf::compiler::GeneratorContext* context);

}  // namespace zorv::protocgen
