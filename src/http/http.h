// zorv's HTTP client: requests and responses, a Transport interface whose stages can wrap one
// another (the bearer-token stage wraps the standard transport), and the standard transport on
// libcurl with Go-style proxy rules. Errors read as Go's net/http ones do, because users see them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::http {

struct Header {
  std::string name;
  std::string value;
};

// Header fields in order; names compare without regard to ASCII case.
class Headers {
 public:
  // The first value of `name`, or empty when absent.
  std::string_view Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Replaces every value of `name` with one value.
  void Set(std::string name, std::string value);
  void Add(std::string name, std::string value);
  const std::vector<Header>& all() const { return fields_; }

  // The name of the first field whose value holds a byte that would end or split the header line
  // on the wire (CR, LF or NUL), or empty when every value can be sent as it is.
  std::string_view FirstUnsendable() const;

 private:
  std::vector<Header> fields_;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // A limit on the whole exchange; zero for none.
  std::chrono::milliseconds timeout{0};
  // Whether a request to stop (base/interrupt.h) ends the exchange; false for what must still go
  // out after one.
  bool interruptible = true;
};

struct Response {
  int status = 0;
  // Status code and reason phrase as Go's Response.Status: "404 Not Found". The phrase is the
  // server's own on HTTP/1.x, the standard one where the protocol carries none (HTTP/2).
  std::string status_line;
  Headers headers;
  // The whole body, unless it was handed to a StreamOptions::on_body as it arrived.
  std::string body;
};

// The size a response's body announces in Content-Length, or 0 when it announces none (or a
// value that is not a plain decimal number).
std::size_t AnnouncedBodySize(const Headers& headers);

// Appends `chunk` to a body that is expected to reach `expected` bytes (0: unknown). Room is made
// toward the expected size rather than by blind doubling, but never more than twice the room it
// already has or 1 GiB up front (64 MiB in a 32-bit process), whichever is more: room that is never
// written costs address space, not memory, so a Content-Length that lies big claims no memory its
// body never fills. A body that outgrows what it announced grows as any string does.
void AppendBody(std::string& body, std::string_view chunk, std::size_t expected);

// For responses read as they arrive (event streams).
struct StreamOptions {
  // Called once, with status and headers, before any body. Return false to stop.
  std::function<bool(const Response& head)> on_head;
  // Called for each piece of the body. Return false to stop reading; the connection is dropped.
  std::function<bool(std::string_view chunk)> on_body;
};

// Why a transport failed, for callers that map failures to codes.
struct TransportFailure : ErrorPayload {
  enum class Kind { kOther, kConnect, kReset, kEndOfStream, kUnsupportedScheme, kBadUrl, kAborted, kStreamReset };
  explicit TransportFailure(Kind k, std::string reset = {}) : kind(k), stream_reset(std::move(reset)) {}
  Kind kind;
  // For kStreamReset: the HTTP/2 error code the peer reset the stream with ("CANCEL").
  std::string stream_reset;
};

// The HTTP/2 error code named by a libcurl error text about a stream the peer reset ("CANCEL" in
// "HTTP/2 stream 1 was not closed cleanly: CANCEL (err 8)"), or empty when the text names none.
std::string StreamResetCode(std::string_view curl_error_text);

// One stage of the request pipeline. The error text is the transport's own
// ("dial tcp 127.0.0.1:9: connect: connection refused", "unsupported protocol scheme \"localhost\"").
// Running out of memory is not such an error: RoundTrip throws std::bad_alloc (also when a
// StreamOptions callback threw it), and each caller decides what the failure means to it.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<Response> RoundTrip(const Request& request, const StreamOptions* stream = nullptr) = 0;
};

// The standard transport (libcurl): no overall time limit, proxy from HTTP_PROXY, HTTPS_PROXY and
// NO_PROXY (or lower case), TLS verification on, connections kept alive between requests, no
// redirects followed.
std::shared_ptr<Transport> StandardTransport();

// A client over a transport. Do() wraps transport errors as Go's Client.Do does:
// `Post "http://host/path": <transport error>`, with the transport's error as the cause.
class Client {
 public:
  explicit Client(std::shared_ptr<Transport> transport) : transport_(std::move(transport)) {}
  Result<Response> Do(const Request& request, const StreamOptions* stream = nullptr);
  Transport& transport() { return *transport_; }

 private:
  std::shared_ptr<Transport> transport_;
};

// The shared default client over the standard transport.
Client& DefaultClient();

// Standard reason phrase of a status code ("Not Found"), empty when unknown.
std::string_view StatusText(int status);

}  // namespace zorv::http
