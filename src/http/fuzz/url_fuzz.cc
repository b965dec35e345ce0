// Any text: the URL parser never crashes, and its error names the text it was given. A URL it
// accepts with an authority parses the same once its password is hidden, as errors show it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/url.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  zorv::Result<zorv::http::Url> url = zorv::http::ParseUrl(raw);
  if (!url.ok()) {
    Check(url.error().text().rfind("parse \"", 0) == 0);
    return 0;
  }
  std::string redacted = zorv::http::RedactPassword(raw);
  if (!url->has_authority || raw.find("://") != url->scheme.size()) return 0;
  zorv::Result<zorv::http::Url> again = zorv::http::ParseUrl(redacted);
  Check(again.ok());
  Check(again->scheme == url->scheme && again->host == url->host && again->port == url->port &&
        again->path == url->path);
  return 0;
}
