// The POSIX side of the platform layer.
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "base/interrupt.h"
#include "platform/platform.h"
#include "platform/socket.h"

namespace zorv::platform {

void SetUpStandardStreams() {
  // Go-built tools open the null device on each of descriptors 0, 1 and 2 that is closed. Without
  // it, the first socket or file the run opens would take the free number, and help or a tool's
  // result meant for a closed standard output would be written into a connection.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one since the lower ones are open by now.
    int opened = open("/dev/null", O_RDWR);
    if (opened != -1 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> Getenv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool StartedFromDesktop() { return false; }

namespace {
void RecordInterrupt(int signal) { base::Interrupt(signal); }

void Handle(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in progress returns at once
  for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}
}  // namespace

void CatchInterrupts() { Handle(RecordInterrupt); }

void ReleaseInterrupts() { Handle(SIG_DFL); }

void EndAsInterrupted(int signal) {
  Handle(SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void SleepSeconds(int seconds) {
  timespec left{seconds, 0};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

void* MapMemory(std::size_t bytes, std::size_t alignment) {
  // Over-map by the alignment and trim, so that the start is aligned whatever the kernel picks.
  if (bytes > SIZE_MAX - alignment) return nullptr;
  std::size_t span = bytes + alignment;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t start = (base + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  if (start > base) munmap(raw, start - base);
  if (base + span > start + bytes) munmap(reinterpret_cast<void*>(start + bytes), base + span - start - bytes);
  return reinterpret_cast<void*>(start);
}

void UnmapMemory(void* p, std::size_t bytes) { munmap(p, bytes); }

void AdviseHugePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: failure is harmless
#else
  (void)p;
  (void)bytes;
#endif
}

void PrepareForWriting(void* p, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kPage = 4096;
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE (Linux 5.14); older kernels refuse it
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (at + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (at + bytes) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
#else
  (void)p;
  (void)bytes;
#endif
}

double StrtodC(const char* text, char** end) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text, end, c_locale);
}

const SocketCalls& Calls() {
  static const SocketCalls calls{"connect", "read", "write", ECONNREFUSED, ECONNRESET};
  return calls;
}

std::string SystemErrorText(long code) {
  std::string text = std::strerror(static_cast<int>(code));
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string FirstNameserver() {
  std::ifstream in("/etc/resolv.conf");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("nameserver", 0) != 0) continue;
    std::size_t start = line.find_first_not_of(" \t", 10);
    if (start == std::string::npos) continue;
    std::string addr = line.substr(start, line.find_first_of(" \t", start) - start);
    if (addr.find(':') != std::string::npos) return "[" + addr + "]:53";
    return addr + ":53";
  }
  return "";
}

void StartSockets() {}

Socket OpenSocket(int family, int type, int protocol) { return ::socket(family, type | SOCK_CLOEXEC, protocol); }

}  // namespace zorv::platform
