// Any JSON text as a tool's input schema: decoding never crashes and either succeeds or fails
// with the "parsing input schema for <tool>: " (or "serializing ...") prefix the user sees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/reader.h"
#include "zorv/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorv::Result<zorv::json::Document> doc =
      zorv::json::ParseView(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc.ok()) return 0;
  auto schema = zorv::app::decodeInputSchema("t", doc->root());
  if (schema.ok()) return 0;
  const std::string& text = schema.error().text();
  if (text.rfind("parsing input schema for t: ", 0) != 0 && text.rfind("serializing input schema for t: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
