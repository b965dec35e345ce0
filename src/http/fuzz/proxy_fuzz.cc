// The proxy decision over arbitrary settings and request URLs: no crash, and the answer is either
// "connect directly", the proxy setting for the URL's scheme (with "http://" added to a bare
// host:port), or a failure for a setting that cannot be used. Loopback hosts and a NO_PROXY of "*" are never proxied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "http/proxy.h"
#include "http/url.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields separated by NUL: request URL, HTTP_PROXY, HTTPS_PROXY, NO_PROXY; a fifth field makes
  // it a CGI environment.
  std::vector<std::string> f(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      f.emplace_back();
    } else {
      f.back() += static_cast<char>(data[i]);
    }
  }
  if (f.size() > 5) return 0;
  f.resize(5);
  zorv::Result<zorv::http::Url> url = zorv::http::ParseUrl(f[0]);
  if (!url.ok()) return 0;
  zorv::http::ProxySettings settings{f[1], f[2], f[3], !f[4].empty()};
  zorv::Result<std::string> proxy = zorv::http::ProxyFor(settings, *url);
  if (!proxy.ok()) {
    // HTTP_PROXY under CGI, or a setting that names its scheme but parses only with "http://" added.
    Check((settings.cgi && url->scheme == "http") || proxy.error().text().rfind("invalid proxy address ", 0) == 0);
    return 0;
  }
  if (proxy->empty()) return 0;
  const std::string& chosen = url->scheme == "https" ? settings.https_proxy : settings.http_proxy;
  Check(url->scheme == "http" || url->scheme == "https");
  Check(*proxy == chosen || *proxy == "http://" + chosen);
  std::string host = url->host;
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  Check(host != "localhost" && host != "127.0.0.1" && host != "::1");
  Check(settings.no_proxy != "*");
  return 0;
}
