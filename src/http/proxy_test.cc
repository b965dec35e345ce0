#include "http/proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zorv::http {
namespace {

struct Case {
  const char* name;
  ProxySettings settings;
  const char* url;
  const char* want;  // proxy URL, "" for direct
};

TEST(ProxyFor, Decisions) {
  const ProxySettings both{"http://hp:3128", "https://sp:3129", "", false};
  auto no = [](const char* list) { return ProxySettings{"http://hp:3128", "https://sp:3129", list, false}; };
  const Case cases[] = {
      {"http uses HTTP_PROXY", both, "http://example.com/x", "http://hp:3128"},
      {"https uses HTTPS_PROXY", both, "https://example.com/x", "https://sp:3129"},
      {"https has no fallback to HTTP_PROXY", {"http://hp:3128", "", "", false}, "https://example.com/", ""},
      {"bare host:port gets http://", {"hp:3128", "", "", false}, "http://example.com/", "http://hp:3128"},
      {"unparsable proxy is ignored", {"http://h\x01:80", "", "", false}, "http://example.com/", ""},
      {"localhost never proxied", both, "http://localhost:8090/x", ""},
      {"LOCALHOST never proxied", both, "http://LOCALHOST:8090/x", ""},
      {"127/8 never proxied", both, "http://127.1.2.3:8090/x", ""},
      {"::1 never proxied", both, "http://[::1]:8090/x", ""},
      {"star exempts all", no("*"), "http://example.com/", ""},
      {"star exempts a URL without host", no("*"), "http:/path", ""},
      {"a URL without host is proxied", no("example.com"), "http:/path", "http://hp:3128"},
      {"bare domain exempts itself", no("example.com"), "http://example.com/", ""},
      {"bare domain exempts subdomains", no("example.com"), "http://a.b.example.com/", ""},
      {"suffix is not a domain match", no("example.com"), "http://badexample.com/", "http://hp:3128"},
      {"dot domain exempts subdomains", no(".example.com"), "http://a.example.com/", ""},
      {"dot domain keeps the domain itself", no(".example.com"), "http://example.com/", "http://hp:3128"},
      {"star-dot domain like dot domain", no("*.example.com"), "http://a.example.com/", ""},
      {"entries trimmed and case-folded", no(" other.org , EXAMPLE.com "), "http://Example.COM/", ""},
      {"domain with matching port", no("example.com:8080"), "http://example.com:8080/", ""},
      {"domain with other port", no("example.com:8080"), "http://example.com/", "http://hp:3128"},
      {"default port counts", no("example.com:443"), "https://example.com/", ""},
      {"ip exempt", no("10.1.2.3"), "http://10.1.2.3/", ""},
      {"ip with port", no("10.1.2.3:80"), "http://10.1.2.3/", ""},
      {"ip with other port", no("10.1.2.3:81"), "http://10.1.2.3/", "http://hp:3128"},
      {"ipv6 with port", no("[2001:db8::1]:80"), "http://[2001:db8::1]/", ""},
      {"cidr contains", no("10.0.0.0/8"), "http://10.200.0.1/", ""},
      {"cidr does not contain", no("10.0.0.0/8"), "http://11.0.0.1/", "http://hp:3128"},
      {"cidr v6", no("2001:db8::/32"), "http://[2001:db8:1::5]/", ""},
      {"v6 cidr holds no IPv4 host", no("::/0"), "http://10.0.0.1/", "http://hp:3128"},
      {"v4-mapped cidr holds IPv4 hosts", no("::ffff:10.0.0.0/104"), "http://10.9.9.9/", ""},
      {"cidr does not match names", no("10.0.0.0/8"), "http://ten.example/", "http://hp:3128"},
      {"entry without host ignored", no(":80"), "http://example.com/", "http://hp:3128"},
      {"unknown scheme never proxied", both, "ftp://example.com/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = ParseUrl(c.url);
    ASSERT_TRUE(url.ok()) << url.error().text();
    auto got = ProxyFor(c.settings, *url);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

// A setting that names its scheme is never read as a host name: "http://[::1" with "http://" in
// front would name the host "http".
TEST(ProxyFor, ASettingCutShortFailsTheRequestsItWouldCarry) {
  const ProxySettings cut{"http://[::1", "https://user:pw@[::1", "", false};
  for (const auto& [url, want] : std::vector<std::pair<std::string, std::string>>{
           {"http://example.com/", R"(invalid proxy address "http://[::1": parse "http://[::1": missing ']' in host)"},
           {"https://example.com/",
            R"(invalid proxy address "https://user:***@[::1": parse "https://user:***@[::1": missing ']' in host)"}}) {
    auto got = ProxyFor(cut, *ParseUrl(url));
    ASSERT_FALSE(got.ok()) << url;
    EXPECT_EQ(got.error().text(), want);
  }
  auto loopback = ProxyFor(cut, *ParseUrl("http://127.0.0.1:8090/"));
  ASSERT_TRUE(loopback.ok());
  EXPECT_EQ(*loopback, "");
}

TEST(ProxyFor, RefusesHttpProxyUnderCgiButNotHttpsProxy) {
  ProxySettings cgi{"http://hp:3128", "http://sp:3129", "", true};
  auto http = ProxyFor(cgi, *ParseUrl("http://example.com/"));
  ASSERT_FALSE(http.ok());
  EXPECT_EQ(http.error().text(), "refusing to use HTTP_PROXY value in CGI environment");
  EXPECT_EQ(*ProxyFor(cgi, *ParseUrl("https://example.com/")), "http://sp:3129");
}

TEST(ProxySettings, UpperCaseFirstAndEmptyMeansUnset) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps one variable for HTTP_PROXY and http_proxy: its names ignore case";
#endif
  setenv("HTTP_PROXY", "", 1);
  setenv("http_proxy", "http://lower:1", 1);
  setenv("HTTPS_PROXY", "http://upper:2", 1);
  setenv("https_proxy", "http://lower:2", 1);
  unsetenv("NO_PROXY");
  setenv("no_proxy", "example.com", 1);
  unsetenv("REQUEST_METHOD");
  ProxySettings s = ProxySettings::FromEnvironment();
  EXPECT_EQ(s.http_proxy, "http://lower:1");
  EXPECT_EQ(s.https_proxy, "http://upper:2");
  EXPECT_EQ(s.no_proxy, "example.com");
  EXPECT_FALSE(s.cgi);
  for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "no_proxy"}) unsetenv(v);
}

TEST(ParseUrl, GoErrorTexts) {
  struct {
    const char* raw;
    const char* want;
  } cases[] = {
      {"127.0.0.1:8090/x", "parse \"127.0.0.1:8090/x\": first path segment in URL cannot contain colon"},
      {":8090/x", "parse \":8090/x\": missing protocol scheme"},
      {"http://a b/x", "parse \"http://a b/x\": invalid character \" \" in host name"},
      {"http://host:80a/", "parse \"http://host:80a/\": invalid port \":80a\" after host"},
      {"http://h/%zz", "parse \"http://h/%zz\": invalid URL escape \"%zz\""},
      {"http://h/\n", "parse \"http://h/\\n\": net/url: invalid control character in URL"},
      {"http://user:pa55@h/%zz", "parse \"http://user:***@h/%zz\": invalid URL escape \"%zz\""},
  };
  for (const auto& c : cases) {
    auto got = ParseUrl(c.raw);
    ASSERT_FALSE(got.ok()) << c.raw;
    EXPECT_EQ(got.error().text(), c.want);
  }
  auto opaque = ParseUrl("localhost:8090/x");
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->scheme, "localhost");
  auto full = ParseUrl("HTTP://user:pw@[::1]:8090/p?q#f");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->scheme, "http");
  EXPECT_EQ(full->host, "::1");
  EXPECT_EQ(full->port, "8090");
  EXPECT_EQ(full->path, "/p");
  EXPECT_EQ(RedactPassword("http://user:pw@h/x"), "http://user:***@h/x");
}

// What goes on the wire for a URL whose path holds bytes a request line cannot: the path escaped
// as Go's URL.EscapedPath gives it, the query with the same meaning, never the fragment.
TEST(ParseUrl, RequestUrlEscapesAsGoDoes) {
  struct {
    const char* raw;
    bool request_uri;  // parsed as Go's ParseRequestURI (a "#" belongs to the path)
    const char* want;
  } cases[] = {
      {"http://h:8090/gw/quorlin.api.vyn.v1alpha1.MCPServerService/List", false,
       "http://h:8090/gw/quorlin.api.vyn.v1alpha1.MCPServerService/List"},
      {"http://h", false, "http://h"},
      {"HTTP://h/x", false, "http://h/x"},
      {"http://h/a b", false, "http://h/a%20b"},
      {"http://h/\xc3\xa9t\xc3\xa9", false, "http://h/%C3%A9t%C3%A9"},
      {"http://h/a#b/mcp/v1/files", false, "http://h/a"},
      {"http://h/a#b/mcp/v1/files", true, "http://h/a%23b/mcp/v1/files"},
      {"http://h/x!(y)*;=:@[a]%41", false, "http://h/x!(y)*;=:@[a]%41"},  // valid as written
      {"http://h/%41 b!(y)", false, "http://h/A%20b%21%28y%29"},          // escaped afresh, as Go does
      {"http://u:p@[::1]:8090/p?q=1 2&r=\xc3\xa9#f", false, "http://u:p@[::1]:8090/p?q=1%202&r=%C3%A9"},
      {"http://h/p?", false, "http://h/p?"},
  };
  for (const auto& c : cases) {
    auto url = c.request_uri ? ParseRequestUri(c.raw) : ParseUrl(c.raw);
    ASSERT_TRUE(url.ok()) << c.raw << ": " << url.error().text();
    EXPECT_EQ(RequestUrl(*url), c.want) << c.raw;
  }
  EXPECT_EQ(RequestUrl(*ParseUrl("localhost:8090/x")), "");
}

}  // namespace
}  // namespace zorv::http
