// A tiny HTTP/1.1 server on 127.0.0.1 for tests that need answers no real peer gives: broken
// gzip, odd content types, bodies cut short, connections reset mid-stream. A handler sees each
// parsed request and returns the raw bytes to write, optionally in pieces with pauses between
// them, and how to end the connection. Every request is recorded.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zorv::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: "/path?q" or, to a proxy, "http://host/path"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // which accepted connection carried it, counting from 1

  // The first value of `name` (any case), empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  int HeaderCount(std::string_view name) const;
};

struct Reply {
  struct Piece {
    std::string bytes;
    std::chrono::milliseconds delay{0};  // pause before writing these bytes
    // Times the bytes are written in a row: large and endless bodies without holding them.
    std::size_t repeat = 1;
  };
  enum class End {
    kKeepAlive,  // wait for the next request on the connection
    kClose,      // close the connection cleanly (FIN)
    kReset,      // close with a TCP reset (RST)
  };

  std::vector<Piece> pieces;
  End end = End::kKeepAlive;

  // Exact bytes, written at once.
  static Reply Raw(std::string bytes, End end = End::kKeepAlive);
  // A complete response with Content-Length; `headers` are "Name: value" lines without CRLF.
  static Reply Http(int status, std::string_view reason, const std::vector<std::string>& headers,
                    std::string_view body);

  Reply& Then(std::string bytes, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  Reply& EndWith(End e) {
    end = e;
    return *this;
  }
};

class ScriptedServer {
 public:
  // A socket as the system names it (platform::Socket), without the system's headers.
#ifdef _WIN32
  using NativeSocket = std::uintptr_t;
#else
  using NativeSocket = int;
#endif
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Starts listening on 127.0.0.1 at a free port; each connection is served on its own thread.
  explicit ScriptedServer(Handler handler);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path = "/") const;

  std::vector<RecordedRequest> requests() const;
  int connections() const { return connections_.load(); }

 private:
  void AcceptLoop();
  void Serve(NativeSocket fd, int connection);

  Handler handler_;
  NativeSocket listen_fd_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  std::vector<NativeSocket> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 that was free a moment ago and has no listener: connecting to it is refused.
int ClosedPort();

// The end of zorv's text for a refused connection and for one the peer reset, as the system words
// them after the failing call: "connect: connection refused" and "read: connection reset by peer"
// here, "connectex: " and "wsarecv: " with the system's own message on Windows.
std::string RefusedText();
std::string ResetText();

// Whether a connection the peer resets (Reply::End::kReset) reaches the client as a reset. Wine, under
// which the Windows build's tests run, hands the client an orderly end of stream instead.
bool PeerResetsArrive();

}  // namespace zorv::testing
