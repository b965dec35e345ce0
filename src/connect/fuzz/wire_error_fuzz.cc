// Any bytes as a Connect error body: the reader never crashes, and it accepts only valid JSON: what
// the general JSON reader also accepts, except a number beyond float64 in a member the error has
// no field for, which a struct decoder skips (corpus/wire_error_fuzz/huge_number_skipped) while
// the general reader, which keeps every value, rejects it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connect/wire_error.h"
#include "json/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  zorv::connect::WireError wire;
  if (!zorv::connect::ReadWireError(body, &wire)) return 0;
  zorv::Result<zorv::json::Document> doc = zorv::json::ParseView(body);
  if (!doc.ok() && doc.error().text().find("cannot unmarshal number") == std::string::npos) std::abort();
  return 0;
}
