/*
 * Runs the two code generators over one .proto file, validation before Connect clients; the
 * clients' result and error text become the plugin's own. A non-empty parameter ends the run
 * before either writes.
 */
#include "generator.h"

#include "connect_generator.h"
#include "validation_generator.h"

namespace zorv::protocgen {

bool ZorvGenerator::Generate(const google::protobuf::FileDescriptor* file, const std::string& parameter,
                             google::protobuf::compiler::GeneratorContext* context, std::string* error) const {
  if (!parameter.empty()) {
    *error = "protoc-gen-zorv takes no options (got \"" + parameter + "\")";
    return false;
  }
  GenerateValidation(file, context);
  return GenerateConnect(file, context, error);
}

}  // namespace zorv::protocgen
