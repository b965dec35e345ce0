#include "e2e/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

extern char** environ;

namespace zorv::e2e {

Outcome Run(const std::string& program, const std::vector<std::string>& args, const Environment& env,
            int timeoutSeconds) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : env.changes) {
    if (v)
      vars[k] = *v;
    else
      vars.erase(k);
  }
  std::vector<std::string> envStrings;
  envStrings.reserve(vars.size());
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  envp.reserve(envStrings.size());
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argStrings.size());
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  Outcome o;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return o;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    o.err = "spawn " + program + ": " + std::strerror(rc);
    return o;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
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
