// The standard transport on libcurl. Easy handles are pooled: a request takes an idle handle (and
// with it that handle's kept-alive connections) or makes a new one, so a request made while
// another is still streaming — an MCP client answering a ping in the middle of an event stream —
// gets a handle of its own.
#include <curl/curl.h>
#if defined(ZORV_TLS_OPENSSL)
#include <openssl/conf.h>
#include <openssl/ssl.h>
#endif

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/interrupt.h"
#include "http/http.h"
#include "http/proxy.h"
#include "http/url.h"
#include "platform/platform.h"
#include "platform/socket.h"
#include "text/quote.h"

namespace zorv::http {
namespace {

using Kind = TransportFailure::Kind;

Error Fail(Kind kind, std::string text) { return Error(std::move(text), std::make_shared<TransportFailure>(kind)); }

std::string JoinHostPort(const std::string& host, long port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

// What one exchange collects from curl's callbacks.
struct Exchange {
  const StreamOptions* stream = nullptr;
  Response response;
  bool head_done = false;
  bool stopped_by_caller = false;
  std::size_t expected_body = 0;  // from Content-Length, once the body starts
  // A callback could not get the memory it needed; the exchange was stopped and RoundTrip throws
  // std::bad_alloc once curl is out of the way (an exception must not cross curl's C frames).
  bool out_of_memory = false;
  std::string first_address;   // the first address a connection was attempted to
  bool any_head_line = false;  // curl passed a line of a response head
  // An answer that began without a status line (curl takes it for HTTP/0.9 and passes it on as
  // the body): its first line, and whether that line is complete.
  bool no_status_line = false;
  bool first_line_done = false;
  std::string first_line;
  // A 101 answer nobody asked for ends the exchange at its head, as a final answer.
  bool switched = false;
  // The header of the first TLS record received, when the TLS library shows it.
  std::string first_record_header;
};

constexpr std::size_t kMaxHeaderLineBytes = 102400;  // curl's CURL_MAX_HTTP_HEADER

// Runs a callback's work, turning a failed allocation into a stopped exchange. Growing strings
// and vectors beyond their largest size (2 GiB with a 32-bit size_t) fails the same way.
template <class F>
size_t Guarded(Exchange* ex, F work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  ex->out_of_memory = true;
  return 0;
}

size_t OnHeaderLine(Exchange* ex, char* data, size_t n) {
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  ex->any_head_line = true;
  if (ex->head_done) return n;  // trailers of a chunked body: not headers
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after 1xx answers it replaces the interim one).
    ex->response = Response();
    size_t space = line.find(' ');
    std::string_view proto = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    int code = 0;
    for (size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i)
      code = code * 10 + (rest[i] - '0');
    ex->response.status = code;
    if (proto.rfind("HTTP/1", 0) == 0) {
      ex->response.status_line = std::string(rest);
    } else {
      // HTTP/2 and later carry no reason phrase.
      ex->response.status_line = std::to_string(code) + " " + std::string(StatusText(code));
    }
    return n;
  }
  if (line.empty()) {
    // 1xx heads are interim, except 101: whoever did not ask to switch protocols takes it as the
    // answer, with no body (the connection now carries something else).
    const bool switched = ex->response.status == 101;
    if (ex->response.status >= 200 || switched) {
      ex->head_done = true;
      if (ex->stream != nullptr && ex->stream->on_head && !ex->stream->on_head(ex->response)) {
        ex->stopped_by_caller = true;
        return 0;
      }
      if (switched) {
        ex->switched = true;
        return 0;
      }
    }
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  ex->response.headers.Add(std::string(line.substr(0, colon)), std::string(value));
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  return Guarded(ex, [&] { return OnHeaderLine(ex, data, size * count); });
}

// Whether a byte can stand in the first line of an HTTP/1 answer: a control character other than
// TAB and CR cannot. The first bytes of an HTTP/2 frame (its length) or of a TLS record hold one.
bool TextByte(char c) { return static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r'; }

size_t OnBodyPiece(Exchange* ex, char* data, size_t n) {
  if (ex->response.status == 0 && !ex->any_head_line) {
    // No status line came: only the first line is kept, to say what came instead. A line of text
    // is read to its end (bounded like any header line); bytes that no HTTP/1 answer begins with
    // are judged on what has arrived, since a peer that speaks another protocol (an HTTP/2 server
    // sending its SETTINGS frame) may say nothing more until it is answered.
    ex->no_status_line = true;
    std::string_view piece(data, n);
    const size_t nl = piece.find('\n');
    const size_t kept = ex->first_line.size();
    ex->first_line.append(piece.substr(0, std::min(nl, kMaxHeaderLineBytes + 1 - kept)));
    const bool binary =
        !std::all_of(ex->first_line.begin() + static_cast<std::ptrdiff_t>(kept), ex->first_line.end(), TextByte);
    if (nl == std::string_view::npos && ex->first_line.size() <= kMaxHeaderLineBytes && !binary) return n;
    // A line ends with "\n" or "\r\n"; a "\r" before the end of the stream stays.
    if (nl != std::string_view::npos && !ex->first_line.empty() && ex->first_line.back() == '\r')
      ex->first_line.pop_back();
    ex->first_line_done = true;
    return 0;
  }
  if (ex->stream != nullptr && ex->stream->on_body) {
    if (!ex->stream->on_body(std::string_view(data, n))) {
      ex->stopped_by_caller = true;
      return 0;
    }
    return n;
  }
  if (ex->expected_body == 0) ex->expected_body = AnnouncedBodySize(ex->response.headers);
  AppendBody(ex->response.body, std::string_view(data, n), ex->expected_body);
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  return Guarded(ex, [&] { return OnBodyPiece(ex, data, size * count); });
}

// Ends the exchange once a request to stop has been made. curl asks at least once a second, and at
// once when a signal cuts its wait short.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return base::Interrupted() != 0 ? 1 : 0; }

curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* addr) {
  auto* ex = static_cast<Exchange*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && ex->first_address.empty()) {
    char host[INET6_ADDRSTRLEN] = "";
    long port = 0;
    if (addr->family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr->addr);
      inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
      port = ntohs(in->sin_port);
    } else if (addr->family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr->addr);
      inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
      port = ntohs(in6->sin6_port);
    }
    if (host[0] != '\0') ex->first_address = JoinHostPort(host, port);
  }
  return platform::OpenSocket(addr->family, addr->socktype, addr->protocol);
}

#if defined(ZORV_TLS_OPENSSL)
// libcurl starts OpenSSL with its configuration file (openssl.cnf or $OPENSSL_CONF), and reading
// it costs more than a whole plain-HTTP exchange. So OpenSSL is started first without it, and the
// file is read, with the flags OpenSSL reads it with by default, before the first TLS connection:
// every TLS context is still made under the system's settings. OpenSSL's clean-up at exit is
// skipped too; the process is ending and its memory goes with it.
void StartTls() { OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr); }

void ConfigureTls() {
  static std::once_flag once;
  std::call_once(once, [] {
    CONF_modules_load_file(
        nullptr, nullptr,
        CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE | CONF_MFLAGS_IGNORE_RETURN_CODES);
  });
}

// The exchange running on this thread. A TLS connection outlives its exchange in the pool, so its
// message callback finds the exchange here rather than holding a pointer to it.
thread_local Exchange* tls_exchange = nullptr;

void OnTlsMessage(int write_p, int, int content_type, const void* buf, size_t len, SSL*, void*) {
  Exchange* ex = tls_exchange;
  if (ex == nullptr || write_p != 0 || content_type != SSL3_RT_HEADER || len < 5) return;
  if (ex->first_record_header.empty()) ex->first_record_header.assign(static_cast<const char*>(buf), 5);
}

CURLcode OnTlsContext(CURL*, void* ctx, void*) {
  SSL_CTX_set_msg_callback(static_cast<SSL_CTX*>(ctx), OnTlsMessage);
  return CURLE_OK;
}

void WatchTls(CURL* h, Exchange* ex) {
  tls_exchange = ex;
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnTlsContext);
}
void UnwatchTls() { tls_exchange = nullptr; }
#else
void StartTls() {}
void ConfigureTls() {}
void WatchTls(CURL*, Exchange*) {}
void UnwatchTls() {}
#endif

// Whether a proxy URL names the https scheme (in any case).
bool StartsWithHttps(const std::string& proxy) {
  constexpr std::string_view kHttps = "https://";
  return proxy.size() >= kHttps.size() && std::equal(kHttps.begin(), kHttps.end(), proxy.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
         });
}

// Whether an exchange with this URL through this proxy ("" for none) makes a TLS connection.
bool NeedsTls(const Url& url, const std::string& proxy) { return url.scheme == "https" || StartsWithHttps(proxy); }

class CurlTransport : public Transport {
 public:
  CurlTransport() {
    static std::once_flag once;
    std::call_once(once, [] {
      platform::StartSockets();
      StartTls();
      curl_global_init(CURL_GLOBAL_DEFAULT);
    });
  }
  ~CurlTransport() override {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  Result<Response> RoundTrip(const Request& request, const StreamOptions* stream) override;

 private:
  CURL* Acquire() {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.empty()) return curl_easy_init();
    CURL* h = idle_.back();
    idle_.pop_back();
    return h;
  }
  void Release(CURL* h) {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(h);
  }

  std::mutex mu_;
  std::vector<CURL*> idle_;  // most recently used last, so sequential requests reuse one connection
};

bool PortOutOfRange(std::string_view digits) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return digits.size() > 5 || (!digits.empty() && std::stol(std::string(digits)) > 65535);
}

constexpr std::string_view kTooLargeHeaders = "Too large response headers: ";

std::string HeadersTooLarge(std::string_view limit) {
  return "net/http: server response headers exceeded " + std::string(limit) + " bytes; aborted";
}

// What a first line that is no status line says, in the words of Go's response reader.
std::string MalformedResponse(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return "malformed HTTP response " + text::Quote(line);
  std::string_view proto = line.substr(0, space), status = line.substr(space + 1);
  while (!status.empty() && status.front() == ' ') status.remove_prefix(1);
  std::string_view code = status.substr(0, status.find(' '));
  if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "malformed HTTP status code " + text::Quote(code);
  // A line that began with "HTTP/" would have been a status line.
  return "malformed HTTP version " + text::Quote(proto);
}

// Go-style text for a failed exchange.
Error DescribeFailure(CURLcode rc, CURL* h, const Exchange& ex, const Url& url, bool proxied, const char* errbuf) {
  long os_errno = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
  std::string dial_prefix = proxied ? "proxyconnect tcp: dial tcp" : "dial tcp";
  const platform::SocketCalls& calls = platform::Calls();
  auto connection = [&] {
    char* local_ip = nullptr;
    char* remote_ip = nullptr;
    long local_port = 0, remote_port = 0;
    curl_easy_getinfo(h, CURLINFO_LOCAL_IP, &local_ip);
    curl_easy_getinfo(h, CURLINFO_LOCAL_PORT, &local_port);
    curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &remote_ip);
    curl_easy_getinfo(h, CURLINFO_PRIMARY_PORT, &remote_port);
    if (local_ip == nullptr || *local_ip == '\0' || remote_ip == nullptr || *remote_ip == '\0')
      return std::string("tcp");
    return "tcp " + JoinHostPort(local_ip, local_port) + "->" + JoinHostPort(remote_ip, remote_port);
  };
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: {
      std::string host = url.host;
      if (rc == CURLE_COULDNT_RESOLVE_PROXY) {
        auto parsed = ParseUrl(ProxyFor(ProxySettings::FromEnvironment(), url).value());
        if (parsed.ok()) host = parsed->host;
      }
      std::string ns = platform::FirstNameserver();
      return Fail(Kind::kConnect,
                  dial_prefix + ": lookup " + host + (ns.empty() ? "" : " on " + ns) + ": no such host");
    }
    case CURLE_COULDNT_CONNECT:
      return Fail(Kind::kConnect, dial_prefix + " " + ex.first_address + ": " + calls.connect + ": " +
                                      platform::SystemErrorText(os_errno != 0 ? os_errno : calls.refused));
    case CURLE_OPERATION_TIMEDOUT:
      if (!ex.head_done && os_errno == 0)
        return Fail(Kind::kConnect, dial_prefix + " " + ex.first_address + ": i/o timeout");
      return Fail(Kind::kOther, "read " + connection() + ": i/o timeout");
    case CURLE_GOT_NOTHING: return Fail(Kind::kEndOfStream, "EOF");
    case CURLE_PARTIAL_FILE: return Fail(Kind::kEndOfStream, "unexpected EOF");
    case CURLE_RECV_ERROR:
      if (std::string_view text(errbuf); text.rfind(kTooLargeHeaders, 0) == 0) {
        // "Too large response headers: 307957 > 307200": curl's limit on the whole head.
        size_t limit = text.rfind("> ");
        return Fail(Kind::kOther, HeadersTooLarge(limit == text.npos ? "" : text.substr(limit + 2)));
      }
      if (os_errno != 0) {
        return Fail(os_errno == calls.reset ? Kind::kReset : Kind::kOther,
                    "read " + connection() + ": " + calls.read + ": " + platform::SystemErrorText(os_errno));
      }
      // A closed connection in the middle of chunked framing.
      return Fail(ex.head_done ? Kind::kEndOfStream : Kind::kOther, ex.head_done ? "unexpected EOF" : errbuf);
    case CURLE_SEND_ERROR:
      if (os_errno != 0) {
        return Fail(os_errno == calls.reset ? Kind::kReset : Kind::kOther,
                    "write " + connection() + ": " + calls.write + ": " + platform::SystemErrorText(os_errno));
      }
      break;
    case CURLE_HTTP2_STREAM:
      if (std::string code = StreamResetCode(errbuf); !code.empty()) {
        return Error(errbuf, std::make_shared<TransportFailure>(Kind::kStreamReset, code));
      }
      break;
    case CURLE_OUT_OF_MEMORY:
      // curl's limit on one header line ends the exchange with this code before the head is done.
      if (!ex.head_done) return Fail(Kind::kOther, HeadersTooLarge(std::to_string(kMaxHeaderLineBytes)));
      break;
    case CURLE_SSL_CONNECT_ERROR:
      // The peer read the TLS greeting and closed the connection without a word (OpenSSL finds the
      // end of the stream where a record should be): to Go's TLS client that is the end of file.
      if (os_errno == 0 && std::string_view(errbuf).find("SSL_ERROR_SYSCALL") != std::string_view::npos) {
        return Fail(Kind::kEndOfStream, "EOF");
      }
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      return Fail(Kind::kOther, std::string("tls: failed to verify certificate: ") + errbuf);
    default: break;
  }
  return Fail(Kind::kOther, *errbuf != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
}

Result<Response> CurlTransport::RoundTrip(const Request& request, const StreamOptions* stream) {
  auto parsed = ParseUrl(request.url);
  if (!parsed.ok()) return Fail(Kind::kBadUrl, parsed.error().text());
  const Url& url = *parsed;
  if (url.scheme != "http" && url.scheme != "https") {
    return Fail(Kind::kUnsupportedScheme, "unsupported protocol scheme " + text::Quote(url.scheme));
  }
  // A value with a line break would add header lines, or a whole request, of the value's making.
  // The value itself stays out of the text: it may be a secret.
  if (std::string_view name = request.headers.FirstUnsendable(); !name.empty()) {
    return Fail(Kind::kOther, "net/http: invalid header field value for " + text::Quote(name));
  }
  if (url.host.empty()) return Fail(Kind::kBadUrl, "http: no Host in request URL");
  auto proxy = ProxyFor(ProxySettings::FromEnvironment(), url);
  if (!proxy.ok()) return Fail(Kind::kOther, proxy.error().text());
  // Any digits parse as a port; dialling one beyond 65535 fails as Go's dialler words it.
  if (proxy->empty() && PortOutOfRange(url.port)) {
    return Fail(Kind::kConnect, "dial tcp: address " + url.port + ": invalid port");
  }
  if (!proxy->empty()) {
    if (auto p = ParseUrl(*proxy); p.ok() && PortOutOfRange(p->port)) {
      return Fail(Kind::kConnect, "proxyconnect tcp: dial tcp: address " + p->port + ": invalid port");
    }
  }
  const std::string wire_url = RequestUrl(url);
  if (NeedsTls(url, *proxy)) ConfigureTls();

  CURL* h = Acquire();
  if (h == nullptr) return Fail(Kind::kOther, "cannot start an HTTP exchange");
  curl_easy_reset(h);  // keeps the handle's live connections

  Exchange ex;
  ex.stream = stream;
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, wire_url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);  // the dial limit Go's default transport has
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  // Large answers (a big catalogue's tools) arrive in far fewer reads; a read never waits to fill it.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 262144L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &ex);
  if (request.interruptible) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  }
  if (request.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // An answer without a status line reaches the body callback, which says what it was.
  curl_easy_setopt(h, CURLOPT_HTTP09_ALLOWED, 1L);
  const bool tls = NeedsTls(url, *proxy);
  if (tls) WatchTls(h, &ex);

  const std::string& method = request.method.empty() ? std::string("GET") : request.method;
  bool has_body = !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "GET" && !has_body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (has_body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
  }

  // Only the caller's headers go out: curl's own defaults (Accept, a form Content-Type,
  // Expect: 100-continue) are switched off unless the caller set them.
  curl_slist* list = nullptr;
  for (const auto& f : request.headers.all()) {
    std::string line = f.name + (f.value.empty() ? ";" : ": " + f.value);
    list = curl_slist_append(list, line.c_str());
  }
  for (const char* name : {"Accept", "Content-Type", "Expect"}) {
    if (!request.headers.Has(name)) list = curl_slist_append(list, (std::string(name) + ":").c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(h);
  if (tls) UnwatchTls();
  curl_slist_free_all(list);
  std::optional<Error> failure;
  if (ex.out_of_memory) {
    // Handled below, once the handle is back in the pool.
  } else if (ex.no_status_line && (ex.first_line_done || rc == CURLE_OK)) {
    failure = Fail(Kind::kOther, ex.first_line.size() > kMaxHeaderLineBytes
                                     ? HeadersTooLarge(std::to_string(kMaxHeaderLineBytes))
                                     : MalformedResponse(ex.first_line));
  } else if (rc != CURLE_OK && !ex.head_done && ex.first_record_header == "HTTP/" && url.scheme == "https" &&
             !StartsWithHttps(*proxy)) {
    // A plain HTTP server at an https:// URL answered the TLS greeting with an HTTP response.
    failure = Fail(Kind::kOther, "http: server gave HTTP response to HTTPS client");
  } else if (rc == CURLE_OK || ex.stopped_by_caller || ex.switched) {
    if (ex.response.status == 0) {
      long code = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
      ex.response.status = static_cast<int>(code);
    }
  } else {
    failure = DescribeFailure(rc, h, ex, url, !proxy->empty(), errbuf);
  }
  // Forget the per-exchange pointers before the handle goes back to the pool.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  Release(h);
  if (ex.out_of_memory) throw std::bad_alloc();
  if (failure) return *std::move(failure);
  return std::move(ex.response);
}

}  // namespace

std::string StreamResetCode(std::string_view text) {
  // A stream can close cleanly before its response head only by a reset with NO_ERROR: the head
  // itself would carry the status.
  if (text.find("was closed cleanly, but before getting") != std::string_view::npos) return "NO_ERROR";
  constexpr std::string_view kMarker = "was not closed cleanly: ";
  size_t at = text.find(kMarker);
  if (at == std::string_view::npos) return "";
  std::string_view rest = text.substr(at + kMarker.size());
  std::string_view name = rest.substr(0, rest.find(" (err "));
  if (name.empty() || name.size() == rest.size()) return "";
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9'))) return "";
  }
  return std::string(name);
}

std::shared_ptr<Transport> StandardTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace zorv::http
