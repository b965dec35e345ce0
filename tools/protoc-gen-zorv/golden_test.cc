// The generator's output for the test schema, compared with the checked-in golden text. After an
// intended change of the output, regenerate the golden file with
//   ZORV_UPDATE_GOLDEN=1 build/tools/protoc-gen-zorv/protoc_gen_zorv_test --gtest_filter='Golden*'
// and review the difference like any other change.
#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/compiler/parser.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "generator.h"

namespace zorv::protocgen {
namespace {

namespace pb = google::protobuf;

// Keeps what the generator writes, file by file and insertion by insertion, in the order written.
class RecordingContext : public pb::compiler::GeneratorContext {
 public:
  // An empty insertion point marks a file opened whole; Render() then leaves out the " @ " part.
  pb::io::ZeroCopyOutputStream* Open(const std::string& filename) override { return Record(filename, ""); }
  pb::io::ZeroCopyOutputStream* OpenForInsert(const std::string& filename,
                                              const std::string& insertion_point) override {
    return Record(filename, insertion_point);
  }

  // Each output becomes a heading and its text: an insertion at "includes" of a.pb.h starts with
  // "==== a.pb.h @ includes". Nothing is sorted or merged, so a changed order of writes changes
  // the result too.
  std::string Render() const {
    std::string text;
    for (const Output& out : outputs_) {
      text += "==== " + out.file;
      if (!out.point.empty()) text += " @ " + out.point;
      text += "\n" + *out.text;
    }
    return text;
  }

  // A file with several insertions appears once for each of them.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const Output& out : outputs_) files.push_back(out.file);
    return files;
  }

 private:
  struct Output {
    std::string file;
    std::string point;
    // Held by pointer because an open stream keeps the string's address: outputs_ may move its
    // elements as it grows, but the string itself stays put.
    std::unique_ptr<std::string> text;
  };
  // The caller owns the returned stream, as the GeneratorContext interface asks, while the text
  // stays with this context. The context must therefore outlive its streams.
  pb::io::ZeroCopyOutputStream* Record(const std::string& file, const std::string& point) {
    outputs_.push_back({file, point, std::make_unique<std::string>()});
    return new pb::io::StringOutputStream(outputs_.back().text.get());
  }
  std::vector<Output> outputs_;
};

class CollectErrors : public pb::compiler::MultiFileErrorCollector {
 public:
  void AddError(const std::string& file, int line, int column, const std::string& message) override {
    errors += file + ":" + std::to_string(line) + ": " + message + "\n";
  }
  std::string errors;
};

// A file that cannot be opened reads as an empty string, so a lost golden file shows up as a
// mismatch in the comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(Golden, TestSchemaOutputMatches) {
  pb::compiler::DiskSourceTree tree;
  // Both directories are mapped to the import root and tried in this order, so a file present in
  // both comes from the test data.
  tree.MapPath("", ZORV_PLUGIN_TESTDATA);
  tree.MapPath("", ZORV_PROTOBUF_INCLUDE);
  CollectErrors errors;
  pb::compiler::Importer importer(&tree, &errors);

  // One context serves all the files below, so the golden text also fixes the order between files.
  RecordingContext context;
  ZorvGenerator generator;
  // As protoc does: one Generate call per file named on the command line.
  for (const char* name :
       {"quorlin/api/vyn/v1alpha1/plugin_sample.proto", "quorlin/api/vyn/v1alpha1/plugin_service_only.proto",
        "quorlin/api/common/v1/plugin_shared.proto"}) {
    // The descriptor belongs to the importer's pool and is valid only as long as the importer
    // lives.
    const pb::FileDescriptor* file = importer.Import(name);
    ASSERT_NE(file, nullptr) << errors.errors;
    std::string error;
    ASSERT_TRUE(generator.Generate(file, "", &context, &error)) << error;
  }

  // The other package's file has neither validation nor services: nothing is written for it.
  for (const std::string& file : context.Files()) EXPECT_EQ(file.find("plugin_shared"), std::string::npos) << file;

  const std::string golden_path = std::string(ZORV_PLUGIN_TESTDATA) + "/plugin_sample.golden";
  const std::string actual = context.Render();
  if (std::getenv("ZORV_UPDATE_GOLDEN") != nullptr) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the test is marked as skipped. Update mode compares nothing, hence a skip and not a pass.
    std::ofstream(golden_path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << golden_path;
  }
  EXPECT_EQ(actual, ReadFile(golden_path)) << "regenerate with ZORV_UPDATE_GOLDEN=1 and review the difference";
}

// A file built from schema text, for the cases the generator refuses.
const pb::FileDescriptor* BuildFile(pb::DescriptorPool* pool, const std::string& name, const std::string& text) {
  pb::io::ArrayInputStream in(text.data(), static_cast<int>(text.size()));
  pb::io::Tokenizer tokenizer(&in, nullptr);
  pb::FileDescriptorProto proto;
  pb::compiler::Parser parser;
  if (!parser.Parse(&tokenizer, &proto)) return nullptr;
  // The parser does not set a file name, and the pool files its descriptors by name.
  proto.set_name(name);
  // Null when the schema does not link, for example on an unknown type. The result belongs to the
  // pool, which must outlive it.
  return pool->BuildFile(proto);
}

TEST(Generator, RefusesWhatItCannotServe) {
  struct Case {
    std::string schema;
    std::string parameter;
    std::string error_part;
  };
  // The first schema is refused for its streaming method, the second is fine in itself and refused
  // only for the parameter "lite".
  const Case cases[] = {
      {"syntax = \"proto3\"; package quorlin.api.vyn.v1alpha1; message M {}"
       " service S { rpc Watch(M) returns (stream M); }",
       "", "quorlin.api.vyn.v1alpha1.S.Watch: streaming methods are not supported"},
      {"syntax = \"proto3\"; package quorlin.api.vyn.v1alpha1; message M {}", "lite", "takes no options"},
  };
  for (const Case& c : cases) {
    // A fresh pool for each case: both schemas use the same file name and define the same message
    // M, which one pool would reject as a conflict.
    pb::DescriptorPool pool;
    const pb::FileDescriptor* file = BuildFile(&pool, "refused.proto", c.schema);
    ASSERT_NE(file, nullptr);
    RecordingContext context;
    std::string error;
    EXPECT_FALSE(ZorvGenerator().Generate(file, c.parameter, &context, &error));
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zorv::protocgen
