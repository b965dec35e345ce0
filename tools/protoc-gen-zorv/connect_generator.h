// Connect clients: for each service of a file, a class `<Service>Client` with one
// zorv::connect::UnaryClient per method (in the service's method order) and a factory
// `New<Service>Client`, written to <base>.connect.h and <base>.connect.cc beside protobuf's output.
#pragma once

#include <google/protobuf/compiler/code_generator.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/printer.h>

#include <string>

namespace zorv::protocgen {

// One service's client.
class ServiceClientGenerator {
 public:
  explicit ServiceClientGenerator(const google::protobuf::ServiceDescriptor* service);

  void GenerateDeclaration(google::protobuf::io::Printer* printer) const;
  void GenerateDefinitions(google::protobuf::io::Printer* printer) const;

 private:
  const google::protobuf::ServiceDescriptor* service_;
};

// Writes the client files when `file` has services; false (with `error` set) for a service that no
// client can serve, i.e. one with streaming methods.
bool GenerateConnect(const google::protobuf::FileDescriptor* file,
                     google::protobuf::compiler::GeneratorContext* context, std::string* error);

}  // namespace zorv::protocgen
