// The POSIX side of platform/terminal.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/interrupt.h"
#include "platform/platform.h"
#include "platform/terminal.h"

extern char** environ;

namespace zorv::platform {

LineRead ReadInputLine(std::string& line) {
  line.clear();
  for (;;) {
    if (base::Interrupted() != 0) return LineRead::kInterrupted;
    // A signal that arrives between the check above and a blocking read would leave the read
    // waiting for the next key; waiting in short slices bounds that to a fraction of a second.
    pollfd input{.fd = 0, .events = POLLIN, .revents = 0};
    int ready = poll(&input, 1, 200);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) return LineRead::kEnd;
    // A byte at a time: whatever follows the line end stays for the next question (typed ahead,
    // or piped in a test).
    char c;
    ssize_t n = read(0, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return LineRead::kEnd;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return LineRead::kLine;
    }
    line += c;
  }
}

Desktop ThisDesktop() {
#ifdef __APPLE__
  return Desktop::kMac;
#else
  return Desktop::kFreedesktop;
#endif
}

namespace {
// The executable file that PATH gives for `program`, or "".
std::string FindOnPath(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return "";
  std::optional<std::string> path = Getenv("PATH");
  if (!path) return "";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path->find(':', start);
    std::string_view dir(path->data() + start, (end == std::string::npos ? path->size() : end) - start);
    if (dir.empty()) dir = ".";  // an empty entry is the working directory
    std::string candidate;
    candidate.reserve(dir.size() + 1 + program.size());
    candidate.append(dir).append(1, '/').append(program);
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}
}  // namespace

bool OnPath(const std::string& program) { return !FindOnPath(program).empty(); }

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::string file = FindOnPath(argv[0]);
  if (file.empty()) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Nor does it keep zorv's connections open, which a browser started by it would hold for long.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The opener must not take Ctrl-C meant for zorv, nor inherit a caught signal's handler state.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));  // NOLINT: exec's signature
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, file.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

bool OpenByAssociation(const std::string&) { return false; }

}  // namespace zorv::platform
