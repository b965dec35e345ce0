#include "http/proxy.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/socket.h"
#include "text/quote.h"

namespace zorv::http {
namespace {

using Ip = std::array<unsigned char, 16>;  // IPv4 addresses held IPv4-mapped

std::optional<Ip> ParseIp(std::string_view text) {
  std::string s(text);
  Ip ip{};
  in_addr v4;
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    ip[10] = ip[11] = 0xff;
    std::memcpy(ip.data() + 12, &v4, 4);
    return ip;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.data()) == 1) return ip;
  return std::nullopt;
}

bool IsV4(const Ip& ip) {
  static constexpr unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(ip.data(), kPrefix, 12) == 0;
}

bool IsLoopback(const Ip& ip) {
  if (IsV4(ip)) return ip[12] == 127;
  static constexpr Ip kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return ip == kV6Loopback;
}

struct Cidr {
  Ip net;
  int bits;  // over the 128-bit form
  bool Contains(const Ip& ip) const {
    // An IPv6 network holds no IPv4 address, even "::/0", unless it lies within ::ffff:0:0/96.
    if (IsV4(ip) && !(bits >= 96 && IsV4(net))) return false;
    for (int i = 0; i < bits; ++i) {
      int byte = i / 8, bit = 7 - i % 8;
      if (((net[byte] >> bit) & 1) != ((ip[byte] >> bit) & 1)) return false;
    }
    return true;
  }
};

std::optional<Cidr> ParseCidr(std::string_view s) {
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view addr = s.substr(0, slash), len = s.substr(slash + 1);
  auto ip = ParseIp(addr);
  if (!ip || len.empty() || len.size() > 3) return std::nullopt;
  int bits = 0;
  for (char c : len) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  bool v4 = addr.find(':') == std::string_view::npos;
  if (bits > (v4 ? 32 : 128)) return std::nullopt;
  return Cidr{*ip, v4 ? bits + 96 : bits};
}

// Go's net.SplitHostPort: "host:port" or "[host]:port".
bool SplitHostPort(std::string_view s, std::string_view* host, std::string_view* port) {
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    *port = s.substr(close + 2);
  } else {
    size_t colon = s.rfind(':');
    if (colon == std::string_view::npos) return false;
    *host = s.substr(0, colon);
    *port = s.substr(colon + 1);
    if (host->find(':') != std::string_view::npos) return false;
  }
  return host->find_first_of("[]") == std::string_view::npos && port->find_first_of("[]") == std::string_view::npos;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n\v\f", s.front()) != nullptr) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n\v\f", s.back()) != nullptr) s.remove_suffix(1);
  return s;
}

// True when the NO_PROXY list exempts host:port.
bool Exempt(std::string_view no_proxy, const std::string& host, const std::string& port) {
  std::optional<Ip> ip = ParseIp(host);
  size_t start = 0;
  while (start <= no_proxy.size()) {
    size_t comma = no_proxy.find(',', start);
    if (comma == std::string_view::npos) comma = no_proxy.size();
    std::string entry = Lower(TrimSpace(no_proxy.substr(start, comma - start)));
    start = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (auto cidr = ParseCidr(entry)) {
      if (ip && cidr->Contains(*ip)) return true;
      continue;
    }
    std::string_view phost = entry, pport;
    if (std::string_view h, p; SplitHostPort(entry, &h, &p)) {
      if (h.empty()) continue;  // ":80" names no host
      phost = h;
      pport = p;
    }
    if (auto pip = ParseIp(phost)) {
      if (ip && *ip == *pip && (pport.empty() || pport == port)) return true;
      continue;
    }
    // "example.com" matches itself and its subdomains; ".example.com" and "*.example.com" only
    // the subdomains.
    std::string suffix(phost);
    if (suffix.rfind("*.", 0) == 0) suffix.erase(0, 1);
    bool match_host = suffix[0] != '.';
    if (match_host) suffix = std::string(".").append(suffix);
    bool matched =
        (host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) ||
        (match_host && host == std::string_view(suffix).substr(1));
    if (matched && (pport.empty() || pport == port)) return true;
  }
  return false;
}

// A proxy setting as a URL curl takes; "" when unusable. A bare "host:port" means http://host:port.
// A setting that names its scheme but does not parse is not read with "http://" in front: that
// would make another URL of it ("http://[::1" would name the host "http"). It is an error, worded
// as Go's proxy parser words it.
Result<std::string> ProxyUrl(const std::string& value) {
  if (value.empty()) return std::string();
  auto parsed = ParseUrl(value);
  if (parsed.ok() && !parsed->scheme.empty() && !parsed->host.empty()) return value;
  if (!ParseUrl("http://" + value).ok()) return std::string();
  if (!parsed.ok() && value.find("://") != std::string::npos) {
    return Error("invalid proxy address " + text::Quote(RedactPassword(value)) + ": " + parsed.error().text());
  }
  return "http://" + value;
}

std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    auto v = platform::Getenv(name);
    if (v && !v->empty()) return *v;
  }
  return "";
}

}  // namespace

ProxySettings ProxySettings::FromEnvironment() {
  ProxySettings s;
  s.http_proxy = Env("HTTP_PROXY", "http_proxy");
  s.https_proxy = Env("HTTPS_PROXY", "https_proxy");
  s.no_proxy = Env("NO_PROXY", "no_proxy");
  auto method = platform::Getenv("REQUEST_METHOD");
  s.cgi = method && !method->empty();
  return s;
}

Result<std::string> ProxyFor(const ProxySettings& settings, const Url& url) {
  Result<std::string> proxy = std::string();
  if (url.scheme == "https") {
    proxy = ProxyUrl(settings.https_proxy);
  } else if (url.scheme == "http") {
    proxy = ProxyUrl(settings.http_proxy);
    // Under CGI, HTTP_PROXY may have come from a client's "Proxy:" request header.
    if (proxy.ok() && !proxy->empty() && settings.cgi) {
      return Error("refusing to use HTTP_PROXY value in CGI environment");
    }
  }
  // A setting that is not a URL fails only the requests it would carry.
  if (proxy.ok() && proxy->empty()) return std::string();
  std::string host = Lower(url.host);
  if (host == "localhost") return std::string();
  if (auto ip = ParseIp(host); ip && IsLoopback(*ip)) return std::string();
  std::string port = url.port.empty() ? (url.scheme == "https" ? "443" : "80") : url.port;
  if (Exempt(settings.no_proxy, host, port)) return std::string();
  return proxy;
}

}  // namespace zorv::http
