// Feeds arbitrary bytes to every value reader; none may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/values.h"
#include "text/quote.h"
#include "text/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  (void)zorv::cli::ParseBool(s);
  (void)zorv::cli::ParseInt64(s);
  (void)zorv::cli::ParseFloat64(s);
  auto record = zorv::cli::ReadCSVRecord(s);
  if (record.ok()) {
    std::size_t total = 0;
    for (const auto& item : *record) total += item.size();
    if (total > s.size()) __builtin_trap();  // items are made of the input's bytes
  }
  (void)zorv::text::Quote(s);
  (void)zorv::text::QuoteBackOrDouble(s);
  (void)zorv::text::ToLowerSimple(s);
  (void)zorv::text::TrimSpace(s);
  return 0;
}
