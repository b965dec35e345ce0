/*
 * Starts a program under a shell, gathers its two output streams into one Outcome and collects its
 * exit status and memory use. Pump does all the reading; ReadUntil and Wait call it in a loop
 * against a steady-clock deadline. Reap records how the child ended and sets exited_, which
 * running, Signal and Kill rely on before they use the pid.
 */
#include "limits/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/spawn/spawn.h"

namespace zorv::limits {

Child::Child(const std::string& limits, const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env) {
  // "$0" is the program, "$@" its arguments: nothing is re-parsed by the shell.
  std::vector<std::string> argv = {"/bin/sh", "-c", limits + "\nexec \"$0\" \"$@\"", program};
  argv.insert(argv.end(), args.begin(), args.end());
  const testsupport::Spawned child = testsupport::Spawn("/bin/sh", argv, env);
  // After a failed spawn pid_ and both descriptors stay -1, so Wait returns at once with status -1
  // and the reason in err.
  if (child.pid < 0) {
    outcome_.err = child.error;
    return;
  }
  pid_ = child.pid;
  fds_[0] = child.out;
  fds_[1] = child.err;
}

Child::~Child() {
  if (running()) Kill();
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool Child::Pump(int ms) {
  // poll skips entries whose descriptor is negative, so a stream closed earlier needs no special
  // case.
  pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
  if (fds_[0] < 0 && fds_[1] < 0) return false;
  // A failed poll, such as one interrupted by a signal, counts as "still open": the caller's loop
  // tries again.
  if (poll(fds, 2, ms) < 0) return true;
  std::string* sinks[2] = {&outcome_.out, &outcome_.err};
  for (int i = 0; i < 2; ++i) {
    // A closed pipe may report POLLHUP without POLLIN; read then returns 0 and the descriptor is
    // closed below.
    if (fds_[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[65536];
    ssize_t n = read(fds_[i], buf, sizeof buf);
    if (n > 0) {
      sinks[i]->append(buf, static_cast<size_t>(n));
      if (i == 0 && pause_.count() > 0) poll(nullptr, 0, static_cast<int>(pause_.count()));
    } else {
      close(fds_[i]);
      fds_[i] = -1;
    }
  }
  return fds_[0] >= 0 || fds_[1] >= 0;
}

bool Child::ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::seconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!done(outcome_.out)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!Pump(static_cast<int>(std::min<long long>(left.count(), 100)))) return done(outcome_.out);
  }
  return true;
}

void Child::Reap(int options) {
  if (pid_ < 0 || exited_) return;
  int status = 0;
  rusage usage{};
  // With WNOHANG wait4 returns 0 while the child runs, which leaves the outcome untouched.
  if (wait4(pid_, &status, options, &usage) != pid_) return;
  exited_ = true;
  outcome_.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) outcome_.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
}

bool Child::running() {
  Reap(WNOHANG);
  return pid_ >= 0 && !exited_;
}

void Child::Signal(int signal) {
  // Until it is reaped, even an exited child keeps its pid, so the signal cannot hit another
  // process.
  if (running()) kill(pid_, signal);
}

void Child::Kill() {
  if (!running()) return;
  kill(pid_, SIGKILL);
  Reap(0);
}

Outcome Child::Wait(std::chrono::seconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Kill();
      break;
    }
    if (!Pump(static_cast<int>(std::min<long long>(left.count(), 100)))) {
      // Both streams closed: the child is exiting (or has handed its streams on).
      while (running() && std::chrono::steady_clock::now() < until) poll(nullptr, 0, 10);
      // Does nothing if the loop above saw the child exit.
      Kill();
      break;
    }
  }
  Reap(0);
  return outcome_;
}

Outcome RunZorv(const std::string& limits, const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& env, std::chrono::seconds deadline) {
  Child child(limits, ZORV_BINARY, args, env);
  return child.Wait(deadline);
}

}  // namespace zorv::limits
