#include "connect/connect.h"

#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#include "connect/crc32.h"
#include "connect/wire_error.h"
#include "http/url.h"
#include "text/quote.h"

namespace zorv::connect {
namespace {

constexpr std::string_view kCodeNames[] = {
    "",          "canceled",       "unknown",           "invalid_argument",   "deadline_exceeded",
    "not_found", "already_exists", "permission_denied", "resource_exhausted", "failed_precondition",
    "aborted",   "out_of_range",   "unimplemented",     "internal",           "unavailable",
    "data_loss", "unauthenticated"};

constexpr std::string_view kContentType = "application/proto";
constexpr std::string_view kTrailerPrefix = "Trailer-";

std::string UserAgent() {
  int v = GOOGLE_PROTOBUF_VERSION;  // 3021012
  return "zorv-connect/0.1.0 (protobuf " + std::to_string(v / 1000000) + "." + std::to_string(v / 1000 % 1000) + "." +
         std::to_string(v % 1000) + ")";
}

// One function maps an HTTP status to a code, for every place that needs one.
Code CodeFromStatus(int status) {
  switch (status) {
    case 400: return Code::kInternal;
    case 401: return Code::kUnauthenticated;
    case 403: return Code::kPermissionDenied;
    case 404: return Code::kUnimplemented;
    case 429:
    case 502:
    case 503:
    case 504: return Code::kUnavailable;
    default: return Code::kUnknown;
  }
}

// A code as an error body spells it. nullopt when unrecognised. "code_" takes an unsigned 32-bit
// decimal (no sign; leading zeros allowed) outside the named range: such codes are kept ("code_99")
// and become unknown later, while anything that does not fit is unrecognised, like a misspelt name.
std::optional<uint32_t> ParseCodeName(std::string_view s) {
  for (uint32_t i = 1; i <= 16; ++i) {
    if (s == kCodeNames[i]) return i;
  }
  constexpr std::string_view kPrefix = "code_";
  if (s.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view digits = s.substr(kPrefix.size());
  if (digits.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > UINT32_MAX) return std::nullopt;
  }
  if (n >= 1 && n <= 16) return std::nullopt;  // named codes must be sent by name
  return static_cast<uint32_t>(n);
}

struct Gunzipped {
  std::string data;
  std::string error;  // "get decompressor: ..." or "decompress: ..."
};

// Reads a gzip stream (several members in a row are one stream, as Go's reader takes them).
// Throws std::bad_alloc when the inflated data does not fit in memory (a small body can inflate
// to gigabytes).
// Inflates `in`, one gzip member after another. With `ownChecks`, a member's CRC and length are
// checked here rather than by zlib (unless its header carries a CRC of its own): the same
// verdict on a good stream, much faster; on a bad one the error may differ, so Gunzip then
// reads the body again with zlib checking.
Gunzipped GunzipWith(std::string_view in, bool ownChecks) {
  Gunzipped out;
  auto header_error = [](std::string_view rest) -> std::string {
    if (rest.empty()) return "EOF";
    if (rest.size() < 10) return "unexpected EOF";
    if (static_cast<unsigned char>(rest[0]) != 0x1f || static_cast<unsigned char>(rest[1]) != 0x8b || rest[2] != 8 ||
        (static_cast<unsigned char>(rest[3]) & 0xE0) != 0) {
      return "gzip: invalid header";
    }
    return "";
  };
  if (std::string e = header_error(in); !e.empty()) {
    out.error = "get decompressor: " + e;
    return out;
  }
  z_stream zs{};
  if (int rc = inflateInit2(&zs, 16 + MAX_WBITS); rc != Z_OK) {
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    out.error = "get decompressor: cannot start gzip reader";
    return out;
  }
  struct End {
    z_stream& zs;
    ~End() { inflateEnd(&zs); }
  } end{zs};
  // zlib counts its input in 32 bits: a longer body goes in by pieces.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  std::size_t waiting = in.size();  // not yet handed to zlib
  auto refill = [&] {
    if (zs.avail_in != 0 || waiting == 0) return;
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(waiting, std::numeric_limits<uInt>::max()));
    waiting -= zs.avail_in;
  };
  auto left = [&] { return std::string_view(reinterpret_cast<const char*>(zs.next_in), zs.avail_in + waiting); };
  // The trailer of a gzip stream gives the inflated size (modulo 2^32): room for that much up front
  // saves growing the text by doubling, which copies it and leaves a quarter of it unused on
  // average. The size is only believed as far as deflate can inflate what arrived (1032:1).
  if (in.size() >= 18) {
    const auto* tail = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
    const std::size_t announced =
        std::size_t{tail[0]} | std::size_t{tail[1]} << 8 | std::size_t{tail[2]} << 16 | std::size_t{tail[3]} << 24;
    if (announced / 1032 <= in.size()) {
      try {
        out.data.reserve(announced);
      } catch (const std::bad_alloc&) {
        // Only a guess: the text grows as it needs.
      } catch (const std::length_error&) {
      }
    }
  }
  bool checking = false;  // this member's trailer is checked here
  std::uint32_t crc = 0;
  std::size_t memberBegin = 0;
  auto startMember = [&](std::string_view header) {
    checking = ownChecks && (static_cast<unsigned char>(header[3]) & 0x02) == 0;  // no header CRC
    inflateValidate(&zs, checking ? 0 : 1);
    crc = 0;
    memberBegin = out.data.size();
  };
  startMember(in);
  char buf[65536];
  for (;;) {
    refill();
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    const std::string_view inflated(buf, sizeof buf - zs.avail_out);
    if (checking) crc = Crc32(crc, inflated);  // while the piece is still in the cache
    out.data.append(inflated);
    if (rc == Z_STREAM_END) {
      if (checking) {
        // zlib has read the member's trailer and nothing after it: CRC and length, little-endian.
        const auto* t = reinterpret_cast<const unsigned char*>(zs.next_in) - 8;
        auto le32 = [](const unsigned char* b) {
          return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
        };
        if (le32(t) != crc || le32(t + 4) != static_cast<std::uint32_t>(out.data.size() - memberBegin)) {
          out.error = "decompress: gzip: invalid checksum";
          break;
        }
      }
      if (left().empty()) break;
      if (std::string e = header_error(left()); !e.empty()) {
        out.error = "decompress: " + e;
        break;
      }
      inflateReset(&zs);
      startMember(left());
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && left().empty()) {
      out.error = "decompress: unexpected EOF";
    } else if (zs.msg != nullptr && std::string_view(zs.msg).find("check") != std::string_view::npos) {
      out.error = "decompress: gzip: invalid checksum";
    } else {
      out.error = "decompress: flate: corrupt input before offset " + std::to_string(zs.total_in);
    }
    break;
  }
  return out;
}

Gunzipped Gunzip(std::string_view in) {
  {
    Gunzipped fast = GunzipWith(in, true);
    if (fast.error.empty()) return fast;
  }
  return GunzipWith(in, false);
}

// A stream the peer reset gets its code from the reset's error code; nullopt for codes that
// say nothing about the call (the failure is then an ordinary transport one).
struct ResetVerdict {
  Code code;
  std::string_view prefix;
};
std::optional<ResetVerdict> FromStreamReset(std::string_view reset) {
  if (reset == "CANCEL") return ResetVerdict{Code::kCanceled, ""};
  if (reset == "REFUSED_STREAM") return ResetVerdict{Code::kUnavailable, ""};
  if (reset == "ENHANCE_YOUR_CALM") return ResetVerdict{Code::kResourceExhausted, "bandwidth exhausted: "};
  if (reset == "INADEQUATE_SECURITY") return ResetVerdict{Code::kPermissionDenied, "transport protocol insecure: "};
  for (std::string_view internal : {"NO_ERROR", "PROTOCOL_ERROR", "INTERNAL_ERROR", "FLOW_CONTROL_ERROR",
                                    "SETTINGS_TIMEOUT", "FRAME_SIZE_ERROR", "CONNECT_ERROR", "COMPRESSION_ERROR"}) {
    if (reset == internal) return ResetVerdict{Code::kInternal, ""};
  }
  return std::nullopt;
}

Error WithMetadata(Code code, std::string message, const http::Headers& metadata) {
  return MakeError(code, std::move(message), {}, metadata);
}

}  // namespace

std::string CodeName(Code code) {
  int n = static_cast<int>(code);
  if (n >= 1 && n <= 16) return std::string(kCodeNames[n]);
  return "code_" + std::to_string(static_cast<uint32_t>(n));
}

Error MakeError(Code code, std::string message, std::vector<ErrorDetail> details, http::Headers metadata) {
  auto payload = std::make_shared<ConnectError>();
  payload->code = code;
  payload->message = std::move(message);
  payload->details = std::move(details);
  payload->metadata = std::move(metadata);
  std::string text = CodeName(code);
  if (!payload->message.empty()) text += ": " + payload->message;
  return Error(std::move(text), std::move(payload));
}

UnaryClient::UnaryClient(http::Client* client, std::string url, SchemaLookup schema)
    : client_(client), url_(std::move(url)), schema_(schema) {}

Status UnaryClient::Call(const google::protobuf::Message& request, const http::Headers& request_headers,
                         google::protobuf::Message* response, http::Headers* response_headers,
                         http::Headers* response_trailers, BodyParser parse) const try {
  // A URL that cannot carry a request fails every call before any traffic.
  // As a request URI: a "#" is part of the path, not the start of a fragment.
  auto parsed = http::ParseRequestUri(url_);
  if (!parsed.ok() || (parsed->scheme.empty() && parsed->path.rfind('/', 0) != 0)) {
    if (url_.find("://") == std::string::npos) {
      return MakeError(Code::kUnavailable, "URL " + text::Quote(url_) + " missing scheme: use http:// or https://");
    }
    return MakeError(Code::kUnavailable,
                     parsed.ok() ? "parse " + text::Quote(url_) + ": invalid URI for request" : parsed.error().text());
  }

  http::Request req;
  req.method = "POST";
  req.url = http::RequestUrl(*parsed);
  if (req.url.empty()) req.url = url_;
  req.headers = request_headers;
  req.headers.Set("Content-Type", std::string(kContentType));
  req.headers.Set("Connect-Protocol-Version", "1");
  req.headers.Set("Accept-Encoding", "gzip");
  // An empty value counts as none, as net/http-based peers of ours treat it.
  if (req.headers.Get("User-Agent").empty()) req.headers.Set("User-Agent", UserAgent());
  if (!request.SerializeToString(&req.body)) {
    return MakeError(Code::kInternal, "marshal message: cannot serialize " + request.GetTypeName());
  }

  // The head is judged as soon as it arrives; a verdict reached from the headers alone stops the
  // exchange without reading a body that would be thrown away.
  http::Response head;
  http::Headers headers, trailers, metadata;
  std::optional<Error> verdict;
  bool have_head = false;
  bool json_error = false;
  std::string body;
  http::StreamOptions stream;
  stream.on_head = [&](const http::Response& h) {
    have_head = true;
    head = h;
    for (const auto& f : h.headers.all()) {
      if (f.name.size() > kTrailerPrefix.size() &&
          strncasecmp(f.name.c_str(), kTrailerPrefix.data(), kTrailerPrefix.size()) == 0) {
        trailers.Add(f.name.substr(kTrailerPrefix.size()), f.value);
      } else {
        headers.Add(f.name, f.value);
      }
    }
    metadata = headers;
    for (const auto& f : trailers.all()) metadata.Add(f.name, f.value);
    std::string content_type(h.headers.Get("Content-Type"));
    if (h.status == 200) {
      constexpr std::string_view kApplication = "application/";
      if (content_type.rfind(kApplication, 0) != 0 || content_type.substr(kApplication.size()) != "proto") {
        Code code = content_type.rfind(kApplication, 0) != 0 ? Code::kUnknown : Code::kInternal;
        verdict = WithMetadata(
            code, "invalid content-type: " + text::Quote(content_type) + "; expecting " + text::Quote(kContentType),
            metadata);
        return false;
      }
    } else if (content_type == "application/json" || content_type == "application/json; charset=utf-8") {
      json_error = true;
    } else {
      verdict = WithMetadata(CodeFromStatus(h.status), h.status_line, metadata);
      return false;
    }
    std::string encoding(h.headers.Get("Content-Encoding"));
    if (!encoding.empty() && encoding != "identity" && encoding != "gzip") {
      verdict = WithMetadata(Code::kInternal,
                             "unknown encoding " + text::Quote(encoding) + ": accepted encodings are gzip", metadata);
      return false;
    }
    return true;
  };
  stream.on_body = [&](std::string_view chunk) {
    body.append(chunk);
    return true;
  };

  auto result = client_->Do(req, &stream);
  if (verdict) return *verdict;
  if (!result.ok()) {
    // The method-and-URL prefix is the HTTP client's; the message is the transport's own error.
    const Error& err = result.error();
    Error cause = err.cause().value_or(err);
    auto* failure = err.Find<http::TransportFailure>();
    bool end_of_stream = failure != nullptr && failure->kind == http::TransportFailure::Kind::kEndOfStream;
    std::string text = end_of_stream ? "unexpected EOF" : cause.text();
    auto reset = failure != nullptr && failure->kind == http::TransportFailure::Kind::kStreamReset
                     ? FromStreamReset(failure->stream_reset)
                     : std::nullopt;
    if (json_error) return WithMetadata(CodeFromStatus(head.status), head.status_line, metadata);
    auto payload = std::make_shared<ConnectError>();
    if (!have_head || reset) {
      payload->code = reset ? reset->code : Code::kUnavailable;
      payload->message = std::string(reset ? reset->prefix : "") + text;
    } else {
      payload->code = Code::kUnknown;
      payload->message = "read message: " + text;
    }
    if (have_head) payload->metadata = metadata;
    return Error(CodeName(payload->code) + ": " + payload->message, cause, payload);
  }

  if (head.headers.Get("Content-Encoding") == "gzip" && !body.empty()) {
    Gunzipped plain = Gunzip(body);
    if (!plain.error.empty()) {
      if (json_error) return WithMetadata(CodeFromStatus(head.status), head.status_line, metadata);
      return WithMetadata(Code::kInvalidArgument, plain.error, metadata);
    }
    body = std::move(plain.data);
  }

  if (json_error) {
    WireError wire;
    if (!ReadWireError(body, &wire)) return WithMetadata(CodeFromStatus(head.status), head.status_line, metadata);
    Code code = CodeFromStatus(head.status);
    // "code_0" reads as no code at all.
    if (auto n = ParseCodeName(wire.code); n && *n != 0) code = *n <= 16 ? static_cast<Code>(*n) : Code::kUnknown;
    return MakeError(code, wire.message, std::move(wire.details), metadata);
  }

  bool parsed_ok;
  {
    // The C++ runtime logs some parse failures itself; the error below already says it.
    google::protobuf::LogSilencer quiet;
    parsed_ok = parse != nullptr ? parse(body, response) : response->ParseFromString(body);
  }
  if (!parsed_ok) {
    return WithMetadata(Code::kInvalidArgument,
                        "unmarshal message: unmarshal into " + response->GetTypeName() +
                            ": proto: cannot parse invalid wire-format data",
                        metadata);
  }
  if (response_headers != nullptr) *response_headers = std::move(headers);
  if (response_trailers != nullptr) *response_trailers = std::move(trailers);
  return Status::Ok();
} catch (const std::bad_alloc&) {
  // A body (or its inflated form) too large for memory: the call could not be completed, as when
  // the connection breaks.
  return MakeError(Code::kUnavailable, "out of memory");
} catch (const std::length_error&) {
  return MakeError(Code::kUnavailable, "out of memory");
}

}  // namespace zorv::connect
