// protoc's plugin entry: protoc passes the request on stdin and reads the files back on stdout.
#include <google/protobuf/compiler/plugin.h>

#include "generator.h"

int main(int argc, char* argv[]) {
  zorv::protocgen::ZorvGenerator generator;
  return google::protobuf::compiler::PluginMain(argc, argv, &generator);
}
