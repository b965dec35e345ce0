// Runs the zorv binary as a child process through /bin/sh, so that a test can set resource limits
// (`ulimit -s 256`, `ulimit -v ...`) for it alone, and reads what it writes while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorv::limits {

struct Outcome {
  int status = -1;  // exit status; -1 when the child did not exit normally (a signal, the deadline)
  int signal = 0;   // the signal that ended it, if one did
  // The largest resident set of the child, or of any process it started and waited for, in KiB.
  long peak_rss_kib = 0;
  std::string out;
  std::string err;
};

class Child {
 public:
  // Starts `program args...` under `/bin/sh -c "<limits>; exec program args..."`, with the
  // parent's environment changed by `env` (nullopt removes a variable). Standard input is empty.
  Child(const std::string& limits, const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::optional<std::string>>& env);
  ~Child();  // kills the child if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads output until `done(out)` holds, both streams are closed, or `deadline` passes; returns
  // whether `done` held.
  bool ReadUntil(const std::function<bool(const std::string& out)>& done, std::chrono::seconds deadline);
  // Reads until the child exits (killing it at the deadline) and returns what it did.
  Outcome Wait(std::chrono::seconds deadline);
  // Ends the child with SIGKILL.
  void Kill();
  // Sends `signal` to the child, which goes on running until it ends by itself.
  void Signal(int signal);
  // From now on waits `pause` after each read of standard output (at most 64 KiB): a slow reader,
  // which a child writing more than the pipe holds has to wait for.
  void ReadSlowly(std::chrono::milliseconds pause) { pause_ = pause; }
  bool running();

  const std::string& out() const { return outcome_.out; }
  const std::string& err() const { return outcome_.err; }

 private:
  // Reads what is available within `ms`; false when both streams are closed.
  bool Pump(int ms);
  void Reap(int options);

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  bool exited_ = false;
  std::chrono::milliseconds pause_{0};
  Outcome outcome_;
};

// Runs zorv to the end: Child(limits, ZORV_BINARY, ...).Wait(deadline).
Outcome RunZorv(const std::string& limits, const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& env,
                std::chrono::seconds deadline = std::chrono::seconds(60));

}  // namespace zorv::limits
