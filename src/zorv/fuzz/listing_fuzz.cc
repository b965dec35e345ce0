// Any bytes as the control plane's listing: reading it without the servers' tools accepts exactly
// what the message's own parsing accepts, and reads the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zorv/gateway.h"

namespace {

namespace api = quorlin::api::vyn::v1alpha1;

// "fails", or the message without its tools, re-encoded.
std::string read(const std::string& body, bool (*parse)(const std::string&, google::protobuf::Message*)) {
  api::ListMCPServersResponse m;
  if (!parse(body, &m)) return "fails";
  for (auto& s : *m.mutable_mcp_servers()) s.clear_tools();
  return m.SerializeAsString();
}

bool whole(const std::string& body, google::protobuf::Message* m) { return m->ParseFromString(body); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (read(body, zorv::app::parseListingWithoutTools) != read(body, whole)) std::abort();
  return 0;
}
