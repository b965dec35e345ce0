// URL parsing with the rules and error texts of Go's net/url, because the parser's errors reach
// users ("parse \"127.0.0.1:8090/x\": first path segment in URL cannot contain colon") and the
// proxy decision needs the same idea of scheme, host and port that such tools use.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::http {

struct Url {
  std::string scheme;    // lower case; empty when the URL has none
  std::string opaque;    // "8090/x" of "localhost:8090/x": text after "scheme:" without "//"
  std::string userinfo;  // raw, before "@"
  std::string host;      // host name or address, without brackets or port
  std::string port;      // digits, or empty
  bool has_authority = false;
  std::string path;      // raw path, query and fragment left out
};

// Parses like Go's url.Parse. The error text is Go's, `parse "<raw>": <reason>`, except that a
// password in `raw` shows as "***".
Result<Url> ParseUrl(std::string_view raw);

// `raw` with any password in its user information replaced by "***", as Go shows request URLs.
std::string RedactPassword(std::string_view raw);

}  // namespace zorv::http
