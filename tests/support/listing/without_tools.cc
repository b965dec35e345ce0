#include "support/listing/without_tools.h"

#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"

namespace zorv::testing {

namespace api = quorlin::api::vyn::v1alpha1;

bool ParseWholeListing(const std::string& body, google::protobuf::Message* message) {
  return message->ParseFromString(body);
}

std::string ReadWithoutTools(const std::string& body, ListingParse parse) {
  api::ListMCPServersResponse m;
  if (!parse(body, &m)) return "fails";
  for (auto& s : *m.mutable_mcp_servers()) s.clear_tools();
  return m.SerializeAsString();
}

}  // namespace zorv::testing
