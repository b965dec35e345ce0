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
  std::string hostport;  // the authority as written after any user information: "[::1]:8090"
  bool has_query = false;
  std::string query;  // raw, after "?"
  bool has_fragment = false;
  std::string fragment;  // raw, after "#"
};

// Parses like Go's url.Parse. The error text is Go's, `parse "<raw>": <reason>`, except that a
// password in `raw` shows as "***".
Result<Url> ParseUrl(std::string_view raw);

// Parses like Go's url.ParseRequestURI: as ParseUrl, but a "#" is part of the path or query
// rather than the start of a fragment.
Result<Url> ParseRequestUri(std::string_view raw);

// The path as Go's URL.EscapedPath gives it: as written when that is a valid escaped form, else
// escaped ("/a b" is sent as "/a%20b", "/a#b" of a request URI as "/a%23b", "/\u00e9" as "/%C3%A9").
std::string EscapedPath(const Url& url);

// The URL a request goes to: scheme, user information and authority as written, the path as
// EscapedPath, the query, and no fragment. Empty for a URL without "//" authority.
std::string RequestUrl(const Url& url);

// `raw` with any password in its user information replaced by "***", as Go shows request URLs.
std::string RedactPassword(std::string_view raw);

}  // namespace zorv::http
