#include "support/scripted/scripted_server.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "platform/platform.h"
#include "platform/socket.h"

namespace zorv::testing {
namespace {

using platform::kInvalidSocket;
using platform::Socket;
static_assert(std::is_same_v<Socket, ScriptedServer::NativeSocket>);

#ifdef _WIN32
constexpr int kShutWrite = SD_SEND;
constexpr int kShutBoth = SD_BOTH;
constexpr int kSendFlags = 0;
void CloseSocket(Socket s) { ::closesocket(s); }
// A call cut short that is worth trying again.
bool Interrupted() { return WSAGetLastError() == WSAEINTR || WSAGetLastError() == WSAECONNRESET; }
#else
constexpr int kShutWrite = SHUT_WR;
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kSendFlags = MSG_NOSIGNAL;
void CloseSocket(Socket s) { ::close(s); }
bool Interrupted() { return errno == EINTR || errno == ECONNABORTED; }
#endif

// Whether `s` has something to read (a connection to accept, bytes, or its end) before the server
// stops. Here a stopping server shuts its sockets down, which ends a blocked accept or recv; Winsock
// ends neither that way, so there the wait is a poll that looks at `stopping` in between.
bool WaitReadable(Socket s, const std::atomic<bool>& stopping) {
#ifdef _WIN32
  while (!stopping) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval step{0, 20'000};
    int n = ::select(0, &readable, nullptr, nullptr, &step);
    if (n != 0) return true;  // ready, or an error the next call reports
  }
  return false;
#else
  (void)s;
  (void)stopping;
  return true;
#endif
}

bool EqualFold(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Leading blanks go; trailing ones stay, so tests see values exactly as sent.
std::string TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return std::string(s);
}

// Reads from a connection with a buffer, so that pipelined or keep-alive requests split cleanly.
class Reader {
 public:
  Reader(Socket fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // A line without its CRLF; false at end of stream.
  bool Line(std::string* out) {
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        *out = buf_.substr(0, nl);
        if (!out->empty() && out->back() == '\r') out->pop_back();
        buf_.erase(0, nl + 1);
        return true;
      }
      if (!Fill()) return false;
    }
  }

  bool Bytes(size_t n, std::string* out) {
    while (buf_.size() < n) {
      if (!Fill()) return false;
    }
    out->append(buf_, 0, n);
    buf_.erase(0, n);
    return true;
  }

 private:
  bool Fill() {
    char tmp[16384];
    if (!WaitReadable(fd_, stopping_)) return false;
    auto n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }
  Socket fd_;
  const std::atomic<bool>& stopping_;
  std::string buf_;
};

bool ReadRequest(Reader& r, RecordedRequest* req) {
  std::string line;
  do {
    if (!r.Line(&line)) return false;
  } while (line.empty());  // tolerate stray CRLF between requests
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  req->method = line.substr(0, sp1);
  req->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  for (;;) {
    if (!r.Line(&line)) return false;
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    req->headers.emplace_back(line.substr(0, colon), TrimLeft(std::string_view(line).substr(colon + 1)));
  }
  if (EqualFold(req->Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      if (!r.Line(&line)) return false;
      size_t size = std::strtoul(line.c_str(), nullptr, 16);
      if (size == 0) {
        while (r.Line(&line) && !line.empty()) {
        }
        return true;
      }
      if (!r.Bytes(size, &req->body) || !r.Line(&line)) return false;
    }
  }
  std::string length = req->Header("Content-Length");
  if (!length.empty()) return r.Bytes(std::strtoul(length.c_str(), nullptr, 10), &req->body);
  return true;
}

bool WriteAll(Socket fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Winsock takes an int's worth at a time.
    auto n = ::send(fd, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 30)), kSendFlags);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (EqualFold(n, name)) return v;
  }
  return "";
}

bool RecordedRequest::HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }

int RecordedRequest::HeaderCount(std::string_view name) const {
  int count = 0;
  for (const auto& h : headers) count += EqualFold(h.first, name) ? 1 : 0;
  return count;
}

Reply Reply::Raw(std::string bytes, End end) {
  Reply r;
  r.pieces.push_back({std::move(bytes), std::chrono::milliseconds(0)});
  r.end = end;
  return r;
}

Reply Reply::Http(int status, std::string_view reason, const std::vector<std::string>& headers, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return Raw(std::move(out));
}

Reply& Reply::Then(std::string bytes, std::chrono::milliseconds delay) {
  pieces.push_back({std::move(bytes), delay});
  return *this;
}

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ == kInvalidSocket) throw std::runtime_error("scripted server: socket failed");
#ifndef _WIN32
  // (On Windows the option would let another socket take the port while this one listens.)
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    CloseSocket(listen_fd_);
    throw std::runtime_error("scripted server: bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, kShutBoth);
  acceptor_.join();
  CloseSocket(listen_fd_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Socket fd : open_fds_) ::shutdown(fd, kShutBoth);
  }
  for (auto& t : workers_) t.join();
}

std::string ScriptedServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void ScriptedServer::AcceptLoop() {
  for (;;) {
    if (!WaitReadable(listen_fd_, stopping_)) return;
#ifdef _WIN32
    Socket fd = ::accept(listen_fd_, nullptr, nullptr);
#else
    Socket fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (fd == kInvalidSocket) {
      if (stopping_) return;
      if (Interrupted()) continue;
      return;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      CloseSocket(fd);
      return;
    }
    int connection = ++connections_;
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd, connection] { Serve(fd, connection); });
  }
}

void ScriptedServer::Serve(Socket fd, int connection) {
  Reader reader(fd, stopping_);
  bool reset = false;
  for (;;) {
    RecordedRequest req;
    req.connection = connection;
    if (!ReadRequest(reader, &req)) break;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(req);
    }
    Reply reply = handler_(req);
    bool written = true;
    for (const auto& piece : reply.pieces) {
      // Sleep in small steps so that a stopping server does not wait out long pauses.
      auto until = std::chrono::steady_clock::now() + piece.delay;
      while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      for (std::size_t i = 0; i < piece.repeat && written; ++i) written = !stopping_ && WriteAll(fd, piece.bytes);
      if (!written) break;
    }
    if (!written || reply.end == Reply::End::kClose) break;
    if (reply.end == Reply::End::kReset) {
      reset = true;
      break;
    }
    if (EqualFold(req.Header("Connection"), "close")) break;
  }
  if (reset) {
    linger lg{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
  } else {
    ::shutdown(fd, kShutWrite);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = open_fds_.begin(); it != open_fds_.end(); ++it) {
      if (*it == fd) {
        open_fds_.erase(it);
        break;
      }
    }
  }
  CloseSocket(fd);
}

int ClosedPort() {
  Socket fd = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // A port that could not be had would be 0, and a test would then talk to nothing it meant to.
  if (fd == kInvalidSocket || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("ClosedPort");
    std::abort();
  }
  CloseSocket(fd);
  return ntohs(addr.sin_port);
}

#ifdef _WIN32
std::string RefusedText() {
  return std::string(platform::Calls().connect) + ": " + platform::SystemErrorText(platform::Calls().refused);
}
std::string ResetText() {
  return std::string(platform::Calls().read) + ": " + platform::SystemErrorText(platform::Calls().reset);
}
bool PeerResetsArrive() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr; }
#else
std::string RefusedText() { return "connect: connection refused"; }
std::string ResetText() { return "read: connection reset by peer"; }
bool PeerResetsArrive() { return true; }
#endif

}  // namespace zorv::testing
