/*
 * Splits URLs into parts by the rules of Go's net/url and writes them back in the form a request
 * carries. ParseUrl first cuts off the fragment, while ParseRequestUri does not; both then call
 * Parse, which takes off scheme, query and authority in turn and leaves the authority to
 * ParseHost. These helpers fill the Url as they go and return a reason, empty on success, so after
 * a failure it may be half filled and the entry points return an Error instead. Path and query are
 * stored as written; escaping waits until RequestUrl and EscapedPath.
 */
#include "http/url.h"

#include "text/quote.h"

namespace zorv::http {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Go's shouldEscape for host names: the characters a host may hold unescaped.
bool HostCharAllowed(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"': return true;
    default: return false;
  }
}

// Takes the port with its colon: "", ":" and ":80" pass, "80" does not. Only digits are checked,
// not the range, so ":99999" passes too.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks the %XX escapes of `s`; returns the reason when one is malformed.
std::string CheckEscapes(std::string_view s, bool host) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Two characters must follow the percent sign. In "a%2" the sign is at 1 and 1 + 2 reaches
      // the size 3, so the reason quotes "%2".
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        std::string_view bad = s.substr(i, 3);
        return "invalid URL escape " + text::Quote(bad);
      }
      i += 2;
    } else if (host && static_cast<unsigned char>(s[i]) < 0x80 && !HostCharAllowed(s[i])) {
      // Only ASCII characters are refused here; bytes from 0x80 up pass in a host name.
      return "invalid character " + text::Quote(s.substr(i, 1)) + " in host name";
    }
  }
  return "";
}

// Splits "[::1]:8090" into host "::1" and port "8090", without brackets or colon. Both are written
// only after all checks pass.
std::string ParseHost(std::string_view hostport, Url* out) {
  std::string_view host = hostport;
  std::string_view port;
  if (!hostport.empty() && hostport[0] == '[') {
    size_t close = hostport.rfind(']');
    if (close == std::string_view::npos) return "missing ']' in host";
    std::string_view colon_port = hostport.substr(close + 1);
    if (!ValidOptionalPort(colon_port)) return "invalid port " + text::Quote(colon_port) + " after host";
    host = hostport.substr(1, close - 1);
    if (!colon_port.empty()) port = colon_port.substr(1);
  } else {
    // The last colon separates the port, so "a:b:80" gives host "a:b" and port "80".
    size_t colon = hostport.rfind(':');
    if (colon != std::string_view::npos) {
      std::string_view colon_port = hostport.substr(colon);
      if (!ValidOptionalPort(colon_port)) return "invalid port " + text::Quote(colon_port) + " after host";
      host = hostport.substr(0, colon);
      port = colon_port.substr(1);
    }
  }
  if (std::string reason = CheckEscapes(host, true); !reason.empty()) return reason;
  out->host = std::string(host);
  out->port = std::string(port);
  return "";
}

std::string Parse(std::string_view raw, Url* out) {
  for (char c : raw) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "net/url: invalid control character in URL";
  }
  std::string_view rest = raw;
  // The scheme: a letter, then letters, digits, "+", "-" or "."; anything else means there is none.
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return "missing protocol scheme";
      // Any valid name before a colon counts, so "localhost:8090/x" gets the scheme "localhost"
      // and the opaque rest "8090/x".
      out->scheme = std::string(raw.substr(0, i));
      for (char& s : out->scheme) s = static_cast<char>(s >= 'A' && s <= 'Z' ? s - 'A' + 'a' : s);
      rest = raw.substr(i + 1);
    }
    break;
  }
  // The query goes first, so a slash or "@" inside it cannot be taken for part of the path or
  // authority. The flag tells "x?" from "x".
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    out->has_query = true;
    out->query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!out->scheme.empty()) {
      out->opaque = std::string(rest);
      return "";
    }
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) return "first path segment in URL cannot contain colon";
  }
  if ((!out->scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    out->has_authority = true;
    // The last "@" ends the userinfo, so an unescaped one in a password does not move the host.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      out->userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    out->hostport = std::string(authority);
    if (std::string reason = ParseHost(authority, out); !reason.empty()) return reason;
  }
  if (std::string reason = CheckEscapes(rest, false); !reason.empty()) return reason;
  out->path = std::string(rest);
  return "";
}

}  // namespace

Result<Url> ParseUrl(std::string_view raw) {
  Url url;
  std::string_view without_fragment = raw.substr(0, raw.find('#'));
  std::string reason = Parse(without_fragment, &url);
  // True whenever there was a "#", even with nothing after it.
  if (reason.empty() && raw.size() > without_fragment.size()) {
    url.has_fragment = true;
    url.fragment = std::string(raw.substr(without_fragment.size() + 1));
    reason = CheckEscapes(url.fragment, false);
  }
  if (!reason.empty()) return Error("parse " + text::Quote(RedactPassword(raw)) + ": " + reason);
  return url;
}

Result<Url> ParseRequestUri(std::string_view raw) {
  Url url;
  if (std::string reason = Parse(raw, &url); !reason.empty()) {
    return Error("parse " + text::Quote(RedactPassword(raw)) + ": " + reason);
  }
  return url;
}

std::string EscapedPath(const Url& url) {
  const std::string& raw = url.path;
  // Go's validEncoded for paths: what may stand unescaped, besides letters, digits and escapes.
  auto valid = [](char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.~!$&'()*+,;=:@[]%/").find(c) != std::string_view::npos;
  };
  bool as_written = true;
  for (char c : raw) as_written = as_written && valid(c);
  if (as_written) return raw;
  // Escape the unescaped path as Go's escape does for paths: all but letters, digits, "-_.~" and
  // "$&+,/:;=@".
  auto keep = [](char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.~$&+,/:;=@").find(c) != std::string_view::npos;
  };
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // Existing escapes are decoded before the path is escaped again, so none is escaped twice:
    // "/%41 b" becomes "/A%20b".
    if (c == '%' && i + 2 < raw.size() && IsHex(raw[i + 1]) && IsHex(raw[i + 2])) {
      // Setting bit 0x20 lowers a letter, so 'C' and 'c' both give 12, and "C3" makes 12 * 16 + 3
      // = 195.
      auto nibble = [](char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
      c = static_cast<unsigned char>(nibble(raw[i + 1]) * 16 + nibble(raw[i + 2]));
      i += 2;
    }
    if (keep(static_cast<char>(c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string RequestUrl(const Url& url) {
  // An empty result means the URL names no server to send to. The fragment is never part of the
  // result.
  if (!url.opaque.empty() || !url.has_authority) return "";
  std::string out = url.scheme + "://";
  if (!url.userinfo.empty()) out += url.userinfo + "@";
  out += url.hostport;
  out += EscapedPath(url);
  if (url.has_query) {
    // Go sends the query as written; bytes no request line may hold are escaped here, which the
    // peer decodes to the same query.
    out += '?';
    for (char c : url.query) {
      unsigned char b = static_cast<unsigned char>(c);
      if (b == ' ' || b >= 0x80) {
        constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
      } else {
        out += c;
      }
    }
  }
  return out;
}

std::string RedactPassword(std::string_view raw) {
  // Works on the raw text, as it must also serve URLs that failed to parse.
  size_t start = raw.find("://");
  if (start == std::string_view::npos) return std::string(raw);
  start += 3;
  size_t end = raw.find_first_of("/?#", start);
  std::string_view authority = raw.substr(start, end == std::string_view::npos ? raw.npos : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(raw);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(raw);
  std::string out(raw.substr(0, start + colon + 1));
  out += "***";
  out += raw.substr(start + at);
  return out;
}

}  // namespace zorv::http
