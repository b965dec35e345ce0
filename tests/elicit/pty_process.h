// A program run on a real pseudo-terminal for tests: the terminal is its standard input and error
// and a pipe its standard output; the test reads what appears on the terminal and types keys, Enter
// as a carriage return, Ctrl-C and Ctrl-D as the terminal's own control characters.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorv::testing {

using Clock = std::chrono::steady_clock;

class PtyProcess {
 public:
  // Starts argv[0] with `argv` on a new terminal (its standard input and error) with `env` added
  // to this process's environment (an empty value sets the variable empty); its standard output
  // is a pipe.
  PtyProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {}) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string var(*e);
      if (env.count(var.substr(0, var.find('='))) == 0) vars.push_back(var);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    envp.reserve(vars.size() + 1);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    EXPECT_GT(pid_, 0);
    close(out[1]);
    out_ = out[0];
  }
  ~PtyProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(out_);
  }

  // Reads the terminal until `text` has appeared since the last wait; false after 10 s.
  bool waitFor(const std::string& text) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (screen_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline || !readSome()) return false;
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }
  void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Waits for the program to end; its standard output and exit status (128 + N when a signal N
  // ended it, -1 when it was killed after 10 s).
  std::pair<std::string, int> finish() {
    std::string out;
    bool killed = false;
    char buf[4096];
    auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      pollfd p{.fd = out_, .events = POLLIN, .revents = 0};
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        killed = true;
        break;
      }
      if (poll(&p, 1, 200) <= 0) continue;
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, n);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    while (readSome()) {
    }
    if (killed) return {out, -1};
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1};
  }
  const std::string& screen() const { return screen_; }
  int master() const { return master_; }

 private:
  bool readSome() {
    pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
    if (poll(&p, 1, 200) <= 0) return !waited_;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, n);
    return true;
  }
  pid_t pid_ = -1;
  int master_ = -1;
  int out_ = -1;
  bool waited_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

// A port of 127.0.0.1 that this test listens on and never serves: where a page a server asks the
// user to visit points, to show that nothing ever connects to it.
class UnservedPort {
 public:
  UnservedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~UnservedPort() { close(fd_); }
  UnservedPort(const UnservedPort&) = delete;
  UnservedPort& operator=(const UnservedPort&) = delete;

  int port() const { return port_; }
  // A connection waiting to be accepted; -1 (errno EAGAIN) when none came.
  int accept() const { return ::accept(fd_, nullptr, nullptr); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zorv::testing
