// Which proxy a request goes through. curl's own environment handling differs from what users of
// Go-style tools expect (it ignores HTTP_PROXY, honours ALL_PROXY and proxies localhost), so the
// decision is ours and curl is told the answer.
#pragma once

#include <string>

#include "base/error.h"
#include "http/url.h"

namespace zorv::http {

struct ProxySettings {
  std::string http_proxy;   // HTTP_PROXY, else http_proxy
  std::string https_proxy;  // HTTPS_PROXY, else https_proxy
  std::string no_proxy;     // NO_PROXY, else no_proxy
  bool cgi = false;         // REQUEST_METHOD is set: HTTP_PROXY may come from a request header

  // Reads the variables now; an empty variable counts as unset.
  static ProxySettings FromEnvironment();
};

// The proxy URL for a request to `url` ("" = connect directly). Loopback addresses and localhost
// are never proxied; a setting that is no URL even with "http://" in front is ignored. Fails for
// HTTP_PROXY under CGI, and, when the request would go through it, for a setting that names its
// scheme but parses only with "http://" in front ("http://[::1").
Result<std::string> ProxyFor(const ProxySettings& settings, const Url& url);

}  // namespace zorv::http
