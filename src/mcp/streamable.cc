#include "mcp/streamable.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <random>
#include <system_error>

#include "base/interrupt.h"
#include "mcp/event_stream.h"
#include "text/quote.h"
#include "text/unicode.h"

namespace zorv::mcp {
namespace {

std::string Label(std::string_view method) { return "sending " + text::Quote(method); }

// Statuses that say "not now" rather than "not this session".
bool Transient(int status) { return status == 429 || status == 500 || status == 502 || status == 503 || status == 504; }

std::string_view MediaType(std::string_view content_type) {
  return text::TrimSpace(content_type.substr(0, content_type.find(';')));
}

// The "retry" field in milliseconds, when it is a positive integer.
std::optional<std::chrono::milliseconds> RetryField(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long n = std::stoll(std::string(s));
  if (n <= 0) return std::nullopt;
  return std::chrono::milliseconds(n);
}

constexpr std::size_t kMaxAnswersInFlight = 8;

// How much of a refusal's body is read for its explanation: a JSON-RPC error is a few hundred
// bytes; a larger body is left unread, as any refusal's body was.
constexpr std::size_t kMaxRefusalBody = 64 * 1024;

// For answers that carry nothing for us (to notifications, to our own answers, to the DELETE):
// their bodies are not read, since a server might hold a stream open there and waiting for its
// end would stall the session. Refusing the first byte ends the exchange.
bool DropBody(std::string_view) { return false; }

std::string SessionText(const std::string& id) { return "(session ID: " + id + ")"; }

// A request whose stream ended or broke off before its answer.
Error Lost() { return Error("request terminated without response", std::make_shared<AnswerLost>()); }

// Media types are case-insensitive. Answers are read by the exact names that servers send, as
// the handshake's peers expect; a refusal is heard however its type is spelled.
bool SameMedia(std::string_view media, std::string_view want) {
  return media.size() == want.size() && std::equal(media.begin(), media.end(), want.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

}  // namespace

// One event stream being read: the POST's answer or a resumption of it.
struct StreamableConnection::Stream {
  Stream(StreamableConnection& conn, std::string_view label, std::int64_t call_id)
      : label(label), call_id(call_id), reader([this, &conn](Event&& e) { return conn_event(conn, std::move(e)); }) {}

  bool done() const { return response.has_value() || fatal.has_value(); }

  // Reads the next piece of the stream until it is done.
  void Feed(std::string_view chunk) {
    if (!done()) Check(reader.Feed(chunk));
  }
  // The stream ended cleanly, so an event that no blank line closes still counts.
  void Finish() {
    if (!done()) Check(reader.Finish());
  }
  // A stream that cannot be read breaks the session.
  void Check(const Status& st) {
    if (!st.ok() && !done()) fatal = Error(label + ": " + st.error().text(), st.error());
  }

  bool conn_event(StreamableConnection& conn, Event&& e) {
    if (!e.id.empty()) last_event_id = e.id;
    if (!e.retry.empty()) {
      if (auto r = RetryField(e.retry)) retry = r;
    }
    // Events without data (priming events that only carry an id) and events of other names
    // hold no message.
    if (e.data.empty() || (!e.name.empty() && e.name != "message")) return true;
    auto m = jsonrpc::Decode(std::move(e.data));
    if (!m.ok()) {
      fatal = Error(label + ": failed to decode event: " + m.error().text(), m.error());
      return false;
    }
    if (m->is_response()) {
      if (m->id == jsonrpc::Id(call_id)) {
        response = std::move(m).value();
        return false;
      }
      return true;  // an answer to no request of ours
    }
    if (m->is_notification()) {
      if (conn.on_notification_) conn.on_notification_(*m);
      return true;
    }
    if (!conn.era().answers_server_requests()) return true;
    if (Status st = conn.Answer(*m); !st.ok()) {
      fatal = Error(label + ": " + st.error().text(), st.error());
      return false;
    }
    return true;
  }

  std::string label;
  std::int64_t call_id;
  EventStreamReader reader;
  std::string last_event_id;
  std::optional<std::chrono::milliseconds> retry;
  std::optional<jsonrpc::Message> response;
  std::optional<Error> fatal;  // breaks the session
};

StreamableConnection::StreamableConnection(TransportOptions options)
    : options_(std::move(options)), client_(options_.http_client ? *options_.http_client : http::DefaultClient()) {}

StreamableConnection::~StreamableConnection() { JoinAnswers(); }

void StreamableConnection::SetMcpHeaders(http::Request& request) const {
  era_->SetProtocolHeaders(request, protocol_version_, session_id_);
}

std::optional<Error> StreamableConnection::UseEra(const Era& era) {
  era_ = &era;
  protocol_version_ = std::string(era.fixed_version());
  session_id_.clear();
  return std::exchange(failure_, std::nullopt);
}

void StreamableConnection::UseHandshake(std::optional<Error> failure) {
  era_ = &HandshakeEra();
  protocol_version_.clear();
  failure_ = std::move(failure);
}

std::optional<Error> StreamableConnection::CheckStatus(std::string_view label, int status) const {
  // Without a session there is none to lose: a 404 is an unknown method or a wrong URL.
  if (status == 404 && era_->has_session()) {
    return Error(std::string(label) + ": failed to connect " + SessionText(session_id_) + ": session not found",
                 Error("session not found"), std::make_shared<SessionMissing>());
  }
  if (Transient(status)) {
    return Error("rejected by transport: " + std::string(label) + ": " + std::string(http::StatusText(status)),
                 std::make_shared<Rejected>());
  }
  if (status < 200 || status >= 300) {
    return Error(std::string(label) + ": " + std::string(http::StatusText(status)));
  }
  return std::nullopt;
}

Error StreamableConnection::Fail(Error error) {
  // Without a session there is nothing to break: the next request starts afresh.
  if (!failure_ && era_->has_session()) failure_ = error;
  return error;
}

http::Request StreamableConnection::Post(std::string body) const {
  http::Request request;
  request.method = "POST";
  request.url = options_.endpoint;
  request.headers.Set("Content-Type", "application/json");
  request.headers.Set("Accept", "application/json, text/event-stream");
  SetMcpHeaders(request);
  request.body = std::move(body);
  return request;
}

bool StreamableConnection::ReadHead(std::string_view label, const http::Response& response, Head& head) {
  head.seen = true;
  if ((head.error = CheckStatus(label, response.status))) {
    head.fails_session = !head.error->Find<Rejected>();
    return false;
  }
  if (std::string_view sid = response.headers.Get("Mcp-Session-Id"); !sid.empty() && era_->has_session()) {
    if (session_id_.empty()) {
      session_id_ = std::string(sid);
    } else if (sid != session_id_) {
      head.error = Error("mismatching session IDs " + text::Quote(session_id_) + " and " + text::Quote(sid));
      return false;
    }
  }
  return true;
}

std::optional<Error> StreamableConnection::HeadFailure(std::string_view label, const Result<http::Response>& sent,
                                                       const Head& head) {
  if (!head.seen) {
    if (sent.ok()) return Fail(Error(std::string(label) + ": no response"));
    return Error(std::string(label) + ": rejected by transport: " + sent.error().text(), sent.error(),
                 std::make_shared<Rejected>());
  }
  if (head.error) return head.fails_session ? Fail(*head.error) : *head.error;
  return std::nullopt;
}

Result<jsonrpc::Message> StreamableConnection::Call(std::int64_t id, std::string_view method, std::string body,
                                                    const ExtraHeaders& extra, std::size_t max_answer) {
  if (failure_) return *failure_;
  const std::string label = Label(method);
  http::Request request = Post(std::move(body));
  era_->SetMethodHeaders(request, method, extra);
  if (after_stop_) {
    request.interruptible = false;
    request.timeout = kStopWait;
  }

  // kRefusal: a 4xx or 5xx answer whose JSON body may say why.
  enum class Mode { kJson, kEvents, kRefusal } mode = Mode::kJson;
  Head head;
  std::string json_body;
  std::size_t json_size = 0;  // announced
  int refused_status = 0;
  bool refusal_read = true;
  Stream stream(*this, label, id);

  http::StreamOptions so;
  so.on_head = [&](const http::Response& response) {
    if (!ReadHead(label, response, head)) {
      // Read from any refusal, server errors included: a JSON-RPC "method not found" there still
      // says that the server knows no initialize.
      if (!head.error || response.status < 400 ||
          !SameMedia(MediaType(response.headers.Get("Content-Type")), "application/json")) {
        return false;
      }
      mode = Mode::kRefusal;
      refused_status = response.status;
      return true;
    }
    std::string_view media = MediaType(response.headers.Get("Content-Type"));
    if (media == "application/json") {
      mode = Mode::kJson;
      json_size = http::AnnouncedBodySize(response.headers);
    } else if (media == "text/event-stream") {
      mode = Mode::kEvents;
    } else {
      head.error = Error(label + ": unsupported content type " + text::Quote(media));
      return false;
    }
    return true;
  };
  std::size_t answered = 0;  // bytes of the answer so far, against max_answer
  bool too_large = false;
  so.on_body = [&](std::string_view chunk) {
    if (max_answer != 0 && mode != Mode::kRefusal && (answered += chunk.size()) > max_answer) {
      too_large = true;
      return false;
    }
    if (mode == Mode::kRefusal) {
      if (json_body.size() + chunk.size() > kMaxRefusalBody) return refusal_read = false;
      json_body.append(chunk);
      return true;
    }
    if (mode == Mode::kJson) {
      http::AppendBody(json_body, chunk, json_size);
      return true;
    }
    stream.Feed(chunk);
    return !stream.done();
  };

  auto sent = client_.Do(request, &so);
  // Stopped by the user: what arrived no longer matters.
  if (base::Interrupted()) return Error(label + ": interrupted");
  if (mode == Mode::kRefusal && sent.ok() && refusal_read) {
    if (auto m = jsonrpc::Decode(std::move(json_body)); m.ok() && m->error) {
      auto refusal = std::make_shared<Refusal>();
      refusal->status = refused_status;
      refusal->error = std::move(*m->error);
      refusal->document = m->document;
      head.error = Error(head.error->text(), *head.error, std::move(refusal));
    }
  }
  if (auto e = HeadFailure(label, sent, head)) return *e;
  if (too_large) return Error(label + ": answer larger than " + std::to_string(max_answer) + " bytes");

  if (mode == Mode::kJson) {
    if (!sent.ok()) {
      return Fail(
          Error(label + ": failed to read body: " + sent.error().text(), sent.error(), std::make_shared<AnswerLost>()));
    }
    auto m = jsonrpc::Decode(std::move(json_body));
    if (!m.ok()) return Fail(Error(label + ": failed to decode response: " + m.error().text(), m.error()));
    if (m->is_response() && m->id == jsonrpc::Id(id)) return std::move(m).value();
    // A JSON answer is the whole answer: if it is not the response, none will follow.
    if (!m->is_response() && !m->is_notification() && era_->answers_server_requests()) {
      if (Status st = Answer(*m); !st.ok()) return Error(label + ": " + st.error().text(), st.error());
    }
    JoinAnswers();
    return Error("request terminated without response");
  }

  // A stream broken off by the network loses its unfinished event.
  if (sent.ok()) stream.Finish();
  JoinAnswers();
  if (stream.fatal) return Fail(*stream.fatal);
  if (stream.response) return std::move(*stream.response);
  return Resume(stream);
}

Result<jsonrpc::Message> StreamableConnection::CallAfterStop(std::int64_t id, std::string_view method, std::string body,
                                                             const ExtraHeaders& extra) {
  after_stop_ = true;
  auto m = Call(id, method, std::move(body), extra);
  after_stop_ = false;
  return m;
}

Result<jsonrpc::Message> StreamableConnection::Resume(Stream& first) {
  const std::string& label = first.label;
  if (first.last_event_id.empty() || !era_->resumes_streams()) return Lost();

  std::string last_id = first.last_event_id;  // what the next GET asks to resume after
  std::optional<std::chrono::milliseconds> retry = first.retry;
  int without_progress = 0;
  std::mt19937_64 rng{std::random_device{}()};

  for (;;) {
    if (base::Interrupted()) return Error(label + ": interrupted");
    std::optional<Error> send_error;
    std::optional<Error> head_error;
    Stream stream(*this, label, first.call_id);
    bool connected = false;
    bool broken = false;
    for (int attempt = 1; attempt <= options_.max_retries; ++attempt) {
      std::chrono::duration<double, std::milli> delay;
      if (attempt == 1 && retry) {
        delay = *retry;
      } else {
        double base = std::min(options_.reconnect_delay.count() * std::pow(1.5, attempt - 1), 30000.0);
        delay = std::chrono::duration<double, std::milli>(base + std::uniform_real_distribution<double>(0, base)(rng));
      }
      std::this_thread::sleep_for(delay);

      http::Request request;
      request.method = "GET";
      request.url = options_.endpoint;
      SetMcpHeaders(request);
      request.headers.Set("Last-Event-ID", last_id);
      request.headers.Set("Accept", "text/event-stream");
      bool head_seen = false;
      http::StreamOptions so;
      so.on_head = [&](const http::Response& head) {
        head_seen = true;
        head_error = CheckStatus(label, head.status);
        return !head_error;
      };
      so.on_body = [&](std::string_view chunk) {
        stream.Feed(chunk);
        return !stream.done();
      };
      auto got = client_.Do(request, &so);
      if (!head_seen) {
        send_error = got.ok() ? Error("no response") : got.error();
        continue;
      }
      connected = true;
      broken = !got.ok();
      break;
    }
    if (!connected) {
      std::string why = send_error ? "connection failed after " + std::to_string(options_.max_retries) +
                                         " attempts: " + send_error->text()
                                   : "connection aborted after " + std::to_string(options_.max_retries) + " attempts";
      return Fail(Error(label + ": failed to reconnect " + SessionText(session_id_) + ": " + why));
    }
    if (head_error) return Fail(*head_error);
    if (!broken) stream.Finish();
    JoinAnswers();
    if (stream.fatal) return Fail(*stream.fatal);
    if (stream.response) return std::move(*stream.response);
    if (stream.last_event_id.empty()) return Lost();
    if (stream.last_event_id != last_id) {
      without_progress = 0;
      last_id = stream.last_event_id;
    } else if (++without_progress > options_.max_retries) {
      return Fail(Error(label + ": exceeded " + std::to_string(options_.max_retries) + " retries without progress " +
                        SessionText(session_id_)));
    }
    retry = stream.retry;
  }
}

Status StreamableConnection::Notify(std::string_view method, std::string body) {
  if (failure_) return *failure_;
  const std::string label = Label(method);
  Head head;
  http::StreamOptions so;
  so.on_head = [&](const http::Response& response) { return ReadHead(label, response, head); };
  so.on_body = DropBody;
  auto sent = client_.Do(Post(std::move(body)), &so);
  if (auto e = HeadFailure(label, sent, head)) return *e;
  return Status::Ok();
}

Status StreamableConnection::Answer(const jsonrpc::Message& m) {
  std::string body;
  if (m.method == "ping") {
    body = jsonrpc::EncodeResult(m.id, "{}");
  } else if (m.method == "roots/list") {
    body = jsonrpc::EncodeResult(m.id, R"({"roots":[]})");
  } else {
    body = jsonrpc::EncodeError(m.id, -32601, "JSON RPC method not found");
  }
  http::Request request = Post(std::move(body));
  // The server may hold the stream we are reading until it has this answer, so it goes out on
  // its own thread while the stream stays open. Finished threads are reaped here, and beyond a
  // few in flight the oldest is waited for, which also slows down a server that floods us.
  std::erase_if(answers_, [](Answering& a) {
    if (!a.done->load()) return false;
    a.thread.join();
    return true;
  });
  if (answers_.size() >= kMaxAnswersInFlight) {
    answers_.front().thread.join();
    answers_.erase(answers_.begin());
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([this, done, request = std::move(request)] {
      http::StreamOptions so;
      so.on_body = DropBody;
      try {
        (void)client_.Do(request, &so);
      } catch (const std::bad_alloc&) {
        // An answer to the server that could not be completed, like one lost.
      }
      done->store(true);
    });
  } catch (const std::system_error& e) {
    // No thread to be had (a process limit, no address space left): the server waits for an
    // answer that cannot go out, so the request fails rather than hang.
    return Error("answering " + text::Quote(m.method) + ": " + e.code().message());
  }
  answers_.push_back({std::move(thread), std::move(done)});
  return Status::Ok();
}

void StreamableConnection::JoinAnswers() {
  for (auto& a : answers_) a.thread.join();
  answers_.clear();
}

void StreamableConnection::Close() {
  if (closed_) return;
  closed_ = true;
  JoinAnswers();
  if (!era_->has_session() || (failure_ && failure_->Find<SessionMissing>())) return;
  http::Request request;
  request.method = "DELETE";
  request.url = options_.endpoint;
  SetMcpHeaders(request);
  if (base::Interrupted()) {
    // The user asked to stop: the server still hears that the session is over, but only briefly
    // waited for.
    request.interruptible = false;
    request.timeout = kStopWait;
  }
  http::StreamOptions so;
  so.on_body = DropBody;
  try {
    (void)client_.Do(request, &so);
  } catch (const std::bad_alloc&) {
    // The answer is not examined, and closing runs in destructors: memory for it is not needed.
  }
}

void StreamableConnection::Abandon() {
  closed_ = true;
  JoinAnswers();
}

}  // namespace zorv::mcp
