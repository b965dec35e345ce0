// Any JSON text as a tool's input schema: decoding never crashes, either succeeds or fails with
// the "parsing input schema for <tool>: " prefix the user sees, and gives exactly what decoding
// the schema's re-encoded text gives (members once per key, in key order). Listed as a tool's, it
// reads the same: the listing's check never passes a schema that then fails to decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/testing/values.h"
#include "zorv/discovery.h"

namespace {

// Everything the records hold, items chains followed by a loop (they can be thousands deep).
std::string dump(const zorv::app::inputSchema& s) {
  std::string out = s.Type + "|";
  for (const auto& [name, p] : s.Properties) {
    out += name + "{";
    for (const zorv::app::schemaProp* q = &p; q != nullptr; q = q->Items.get()) {
      out += q->Type + "|" + q->Description + "|";
      for (const auto& e : q->Enum) out += e + ",";
      out += q->Items ? "items:" : "";
    }
    out += "}";
  }
  for (const auto& r : s.Required) out += r + ",";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorv::Result<zorv::json::Document> doc =
      zorv::json::ParseView(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc.ok()) return 0;
  auto schema = zorv::app::decodeInputSchema("t", doc->root());
  if (!schema.ok() && schema.error().text().rfind("parsing input schema for t: ", 0) != 0) std::abort();
  auto text = zorv::json::testing::Write(doc->root());
  if (!text.ok()) std::abort();
  auto again = zorv::json::Parse(std::move(text).value());
  if (!again.ok()) std::abort();
  auto reread = zorv::app::decodeInputSchema("t", again->root());
  if (schema.ok() != reread.ok()) std::abort();
  if (schema.ok() ? dump(*schema) != dump(*reread) : schema.error().text() != reread.error().text()) {
    std::abort();
  }

  zorv::mcp::ListToolsResult page;
  page.document = std::make_shared<const zorv::json::Document>(std::move(doc).value());
  page.tools.push_back({"t", "", page.document->root()});
  auto tools = zorv::app::toolsOfPage(std::move(page));
  if (!tools.ok()) {
    if (schema.ok() || tools.error().text() != schema.error().text()) std::abort();
    return 0;
  }
  auto listed = zorv::app::toolSchema((*tools)[0]);
  if (!listed.ok() || !schema.ok() || dump(**listed) != dump(*schema)) std::abort();
  return 0;
}
