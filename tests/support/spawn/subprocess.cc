#include "support/spawn/subprocess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "support/spawn/spawn.h"

namespace zorv::e2e {

Outcome Run(const std::string& program, const std::vector<std::string>& args, const Environment& env,
            int timeoutSeconds) {
  Outcome o;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const testsupport::Spawned child = testsupport::Spawn(program, argv, env.changes);
  if (child.pid < 0) {
    o.err = child.error;
    return o;
  }
  const pid_t pid = child.pid;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (timedOut) kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = (!timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return o;
}

std::string ProgramUnderTestCommand(const std::string& built) {
  const char* command = std::getenv("ZORV_PROGRAM_UNDER_TEST");
  return command != nullptr && *command != '\0' ? command : built;
}

Outcome RunProgramUnderTest(const std::string& built, const std::vector<std::string>& args, const Environment& env,
                            int timeoutSeconds) {
  const char* command = std::getenv("ZORV_PROGRAM_UNDER_TEST");
  if (command == nullptr || *command == '\0') return Run(built, args, env, timeoutSeconds);
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<std::string> all(words.begin() + 1, words.end());
  all.insert(all.end(), args.begin(), args.end());
  Outcome o = Run(words[0], all, env, timeoutSeconds);
  // Socket errors as Windows words them (and as Wine does, which the tests run under), with the
  // Linux text each stands for.
  static const std::pair<std::string, std::string> kSocketTexts[] = {
      {"connectex: No connection could be made because the target machine actively refused it.",
       "connect: connection refused"},
      {"connectex: Connection refused.", "connect: connection refused"},
      {"wsarecv: An existing connection was forcibly closed by the remote host.", "read: connection reset by peer"},
      {"wsarecv: Connection reset by peer.", "read: connection reset by peer"},
      {"wsasend: An existing connection was forcibly closed by the remote host.", "write: connection reset by peer"},
      {"wsasend: Connection reset by peer.", "write: connection reset by peer"},
  };
  for (const auto& [windows, linux] : kSocketTexts) {
    for (size_t at = o.err.find(windows); at != std::string::npos; at = o.err.find(windows, at + linux.size()))
      o.err.replace(at, windows.size(), linux);
  }
  return o;
}

}  // namespace zorv::e2e
