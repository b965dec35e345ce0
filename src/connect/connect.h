// The Connect protocol's unary calls with the binary protobuf codec, as the gateway's control
// plane speaks it: request headers, response checks, gzip, JSON error bodies and their codes.
// Generated service clients (protoc-gen-zorv) hold one UnaryClient per method.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/http.h"

namespace zorv::connect {

// The sixteen Connect codes; other numbers have no name.
enum class Code : int {
  kCanceled = 1,
  kUnknown = 2,
  kInvalidArgument = 3,
  kDeadlineExceeded = 4,
  kNotFound = 5,
  kAlreadyExists = 6,
  kPermissionDenied = 7,
  kResourceExhausted = 8,
  kFailedPrecondition = 9,
  kAborted = 10,
  kOutOfRange = 11,
  kUnimplemented = 12,
  kInternal = 13,
  kUnavailable = 14,
  kDataLoss = 15,
  kUnauthenticated = 16,
};

// "not_found"; "code_N" for a number without a name.
std::string CodeName(Code code);

struct ErrorDetail {
  std::string type;   // full type URL ("type.googleapis.com/..." when the peer sent a bare name)
  std::string value;  // decoded bytes
};

// The payload of every error a call returns. Its Error's text is "name: message" (or the name alone).
struct ConnectError : ErrorPayload {
  Code code = Code::kUnknown;
  std::string message;
  std::vector<ErrorDetail> details;
  http::Headers metadata;  // response headers with the trailers added
};

// Builds the error value for a code and message: text "name: message", payload ConnectError.
Error MakeError(Code code, std::string message, std::vector<ErrorDetail> details = {}, http::Headers metadata = {});

template <class M>
struct Request {
  M message;
  http::Headers headers;
};

template <class M>
struct Response {
  M message;
  http::Headers headers;
  http::Headers trailers;
};

// One method's client: its procedure URL and schema. Holds no connection; connections are the
// http::Client's. Every call is one HTTP POST.
//
// The schema is looked up when it is first asked for: building a file's descriptors costs more than
// a whole call, and a call never needs them.
class UnaryClient {
 public:
  using SchemaLookup = const google::protobuf::MethodDescriptor* (*)();

  UnaryClient(http::Client* client, std::string url, SchemaLookup schema);

  const std::string& url() const { return url_; }
  const google::protobuf::MethodDescriptor* schema() const { return schema_(); }

  // Reads a response body into the message; false when the body is no valid encoding of it.
  using BodyParser = bool (*)(const std::string& body, google::protobuf::Message* response);

  // Sends `request`; on success `response` holds the decoded message and the headers/trailers.
  // `parse`, when given, reads the body in place of the message's own parsing: it must accept
  // exactly the bodies that parsing accepts, and may leave out fields its caller never reads.
  Status Call(const google::protobuf::Message& request, const http::Headers& request_headers,
              google::protobuf::Message* response, http::Headers* response_headers, http::Headers* response_trailers,
              BodyParser parse = nullptr) const;

  template <class Req, class Resp>
  Result<Response<Resp>> CallUnary(const Request<Req>& request) const {
    Response<Resp> out;
    Status s = Call(request.message, request.headers, &out.message, &out.headers, &out.trailers);
    if (!s.ok()) return s.error();
    return out;
  }

 private:
  http::Client* client_;
  std::string url_;
  SchemaLookup schema_;
};

}  // namespace zorv::connect
