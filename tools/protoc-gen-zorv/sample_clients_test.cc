// The test schema's generated Connect clients, linked with the runtime. Files join protobuf's
// generated pool only when first used, so each client's schema is found through the file itself,
// including a file that has no messages and is reached by name.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorlin/api/vyn/v1alpha1/plugin_sample.connect.h"
#include "quorlin/api/vyn/v1alpha1/plugin_service_only.connect.h"

namespace quorlin::api::vyn::v1alpha1 {
namespace {

namespace pb = google::protobuf;

template <class Client>
std::vector<std::string> Schemas(const Client& client) {
  std::vector<std::string> out;
  for (const ::zorv::connect::UnaryClient& method : client.procedures()) {
    out.push_back(method.schema() ? method.schema()->full_name() : "<no schema>");
  }
  return out;
}

TEST(SampleClients, FileWithoutMessagesFindsItsSchemaOnFirstUse) {
  // Nothing has used the file yet: the generated pool does not know it by name.
  EXPECT_EQ(pb::DescriptorPool::generated_pool()->FindServiceByName("quorlin.api.vyn.v1alpha1.ServiceOnlyService"),
            nullptr);
  ServiceOnlyServiceClient client = NewServiceOnlyServiceClient(nullptr, "http://gw");
  EXPECT_EQ(Schemas(client), std::vector<std::string>{"quorlin.api.vyn.v1alpha1.ServiceOnlyService.Fetch"});
  const pb::MethodDescriptor* fetch = client.procedures()[0].schema();
  ASSERT_NE(fetch, nullptr);
  EXPECT_EQ(fetch->input_type(), GetSampleRequest::descriptor());
  EXPECT_EQ(fetch->output_type(), SampleTree::descriptor());
  EXPECT_EQ(fetch->file()->name(), "quorlin/api/vyn/v1alpha1/plugin_service_only.proto");
}

TEST(SampleClients, ServicesOfAFileWithMessages) {
  EXPECT_EQ(Schemas(NewSampleServiceClient(nullptr, "http://gw")),
            (std::vector<std::string>{"quorlin.api.vyn.v1alpha1.SampleService.GetSample",
                                      "quorlin.api.vyn.v1alpha1.SampleService.ListSamples"}));
  EXPECT_EQ(Schemas(NewOtherSampleServiceClient(nullptr, "http://gw")),
            std::vector<std::string>{"quorlin.api.vyn.v1alpha1.OtherSampleService.Ping"});
}

}  // namespace
}  // namespace quorlin::api::vyn::v1alpha1
