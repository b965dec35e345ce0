// Any bytes as the control plane's listing: reading it without the servers' tools accepts exactly
// what the message's own parsing accepts, and reads the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/listing/without_tools.h"
#include "zorv/gateway.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zorv::testing::ReadWithoutTools;
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (ReadWithoutTools(body, zorv::app::parseListingWithoutTools) !=
      ReadWithoutTools(body, zorv::testing::ParseWholeListing))
    std::abort();
  return 0;
}
