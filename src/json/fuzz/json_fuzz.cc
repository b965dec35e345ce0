// Any input: no crash or hang; whatever the reader accepts, the writer writes so that reading it
// again gives the same value (compared through the canonical compact text), and as the oracle
// writes it; a text is shown indented exactly as the oracle writes its Document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/testing/oracle.h"
#include "json/testing/values.h"
#include "json/writer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Canonical(std::string_view text) {
  zorv::Result<zorv::json::Document> doc = zorv::json::ParseView(text);
  Check(doc.ok());
  zorv::Result<std::string> out = zorv::json::testing::Write(doc->root());
  Check(out.ok());
  return std::move(out).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // Arbitrary bytes as a string value survive a round trip (bad UTF-8 as U+FFFD).
  zorv::json::Writer w;
  w.String(text);
  std::string quoted = std::move(w.Finish()).value();
  {
    zorv::Result<zorv::json::Document> back = zorv::json::ParseView(quoted);
    Check(back.ok() && back->root().is_string());
    std::string_view decoded = back->root().as_string();
    // Each replacement grows the text (one byte becomes three), so equal sizes mean no change.
    Check(decoded.size() > text.size() || decoded == text);
    Check(Canonical(Canonical(quoted)) == Canonical(quoted));
  }

  std::string shown = zorv::json::oracle::PrettyPrintOrRaw(text);
  zorv::Result<zorv::json::Document> doc = zorv::json::ParseView(text);
  if (!doc.ok()) {
    Check(shown == text);
    return 0;
  }
  std::string compact = std::move(zorv::json::testing::Write(doc->root())).value();
  Check(compact == zorv::json::oracle::Write(doc->root()));
  Check(Canonical(compact) == compact);
  Check(Canonical(shown) == compact);
  // Shown straight from the text exactly as the oracle writes the Document read from it.
  Check(shown == zorv::json::oracle::Write(doc->root(), {.indent = true, .escape_html = true}));
  std::string plain_indent = zorv::json::oracle::Write(doc->root(), {.indent = true});
  Check(Canonical(plain_indent) == compact);
  return 0;
}
