#include "devgateway.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace zorv::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// Waits up to `limit` for the child; true when it has been reaped.
bool WaitFor(pid_t pid, std::chrono::milliseconds limit, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorv-devgateway-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    // No directory means nothing below can work; say why loudly rather than fail later obscurely.
    std::fprintf(stderr, "devgateway fixture: mkdtemp %s: %s\n", pattern.c_str(), std::strerror(errno));
    std::abort();
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  return p.string();
}

Result<std::unique_ptr<DevGateway>> DevGateway::Start(const std::string& config_json) {
  std::unique_ptr<DevGateway> gw(new DevGateway());
  const std::string config = gw->dir_.Write("config.json", config_json);
  const std::string err_path = gw->Path("stderr.log");

  std::vector<std::string> args = {ZORV_NODE, ZORV_DEVGATEWAY_SERVER, "--config", config, "--port", "0"};
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Error(std::string("pipe: ") + std::strerror(errno));
  int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err_fd < 0) return Error("opening " + err_path + ": " + std::strerror(errno));

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return Error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec. The gateway goes when the test process goes,
    // even if the test crashes before the destructor runs.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err_fd);
  gw->pid_ = pid;

  // The first line of standard output is "listening <url>".
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool eof = false;
  while (line.find('\n') == std::string::npos && !eof) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[512];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      eof = true;
    else
      line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);

  const std::string prefix = "listening ";
  auto nl = line.find('\n');
  if (nl != std::string::npos && line.compare(0, prefix.size(), prefix) == 0) {
    gw->base_url_ = line.substr(prefix.size(), nl - prefix.size());
    return gw;
  }
  std::string why = eof ? "the development gateway stopped before announcing its URL"
                        : "the development gateway did not announce its URL within 60 seconds";
  kill(pid, SIGKILL);
  int status = 0;
  WaitFor(pid, std::chrono::seconds(5), &status);
  gw->pid_ = -1;
  if (eof) why += " (" + Describe(status) + ")";
  std::string err = ReadFile(err_path);
  if (!err.empty()) why += ": " + err;
  return Error(why);
}

DevGateway::~DevGateway() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitFor(pid_, std::chrono::seconds(10), &status)) {
    kill(pid_, SIGKILL);
    WaitFor(pid_, std::chrono::seconds(5), &status);
  }
}

std::string DevGateway::Stderr() const { return ReadFile(Path("stderr.log")); }

std::vector<std::string> DevGateway::Lines(const std::string& name) const {
  std::ifstream in(Path(name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zorv::testing
