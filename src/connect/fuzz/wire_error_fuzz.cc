// Any bytes as a Connect error body: the reader never crashes, and it accepts only what the
// general JSON reader also accepts (the body must be valid JSON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "connect/wire_error.h"
#include "json/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  zorv::connect::WireError wire;
  if (zorv::connect::ReadWireError(body, &wire) && !zorv::json::ParseView(body).ok()) std::abort();
  return 0;
}
