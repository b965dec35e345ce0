// The Windows side of the platform layer.
// winsock2.h must come before windows.h, and tlhelp32.h after it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "base/interrupt.h"
#include "platform/platform.h"
#include "platform/socket.h"
#include "platform/utf16.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace zorv::platform {

namespace {

std::u16string_view View(const wchar_t* s, std::size_t n) { return {reinterpret_cast<const char16_t*>(s), n}; }

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// A standard output or error stream on its system handle. A console gets the text as UTF-16
// through the console API, which shows every character whatever the console's code page; a pipe
// or file gets the bytes as they are. Output that cannot be written is dropped.
class HandleBuf : public std::streambuf {
 public:
  explicit HandleBuf(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode) != 0;
    setp(buf_, buf_ + sizeof buf_);
  }

 protected:
  int_type overflow(int_type c) override {
    Drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) {
      Drain();
      if (n >= static_cast<std::streamsize>(sizeof buf_)) {
        Write(s, static_cast<std::size_t>(n));
        return n;
      }
    }
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

  int sync() override {
    Drain();
    return 0;
  }

 private:
  void Drain() {
    Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buf_, buf_ + sizeof buf_);
  }

  void Write(const char* p, std::size_t n) {
    if (n == 0 || handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return;
    if (console_) {
      std::u16string text = utf16_.Convert(std::string_view(p, n));
      const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
      std::size_t left = text.size();
      while (left > 0) {
        DWORD done = 0;
        DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
        if (!WriteConsoleW(handle_, w, chunk, &done, nullptr) || done == 0) return;
        w += done;
        left -= done;
      }
      return;
    }
    while (n > 0) {
      DWORD done = 0;
      DWORD chunk = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
      if (!WriteFile(handle_, p, chunk, &done, nullptr) || done == 0) return;
      p += done;
      n -= done;
    }
  }

  HANDLE handle_;
  bool console_ = false;
  Utf8ToUtf16Stream utf16_;
  char buf_[4096];
};

}  // namespace

void SetUpStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Never freed: the streams may be flushed as late as the runtime's own shutdown.
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(new HandleBuf(STD_OUTPUT_HANDLE));
  std::cerr.rdbuf(new HandleBuf(STD_ERROR_HANDLE));
}

bool IsTerminal(int fd) {
  // A console, not merely a character device (_isatty is true for NUL too).
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::vector<std::string> Arguments(int, char**) {
  const wchar_t* line = GetCommandLineW();
  std::vector<std::string> args = SplitCommandLine(Utf16ToUtf8(View(line, line != nullptr ? wcslen(line) : 0)));
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  return args;
}

std::optional<std::string> Getenv(const char* name) {
  std::wstring wname = Wide(name);
  std::wstring value(128, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) return Utf16ToUtf8(View(value.data(), n));
    value.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

namespace {
// Runs on a thread of its own that the system starts; the waits of the main thread end through
// the HTTP layer's check of the request.
BOOL WINAPI RecordInterrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: base::Interrupt(2); return TRUE;       // SIGINT
    case CTRL_BREAK_EVENT: base::Interrupt(21); return TRUE;  // SIGBREAK
    default: return FALSE;
  }
}
}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(RecordInterrupt, TRUE); }

void ReleaseInterrupts() { SetConsoleCtrlHandler(RecordInterrupt, FALSE); }

void EndAsInterrupted(int) {
  std::fflush(nullptr);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool StartedFromDesktop() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  // One pass for our own entry (and with it the parent's id), one for the parent's entry.
  auto find = [&](DWORD pid, PROCESSENTRY32W& entry) {
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID == pid) return true;
    }
    return false;
  };
  PROCESSENTRY32W self, parent;
  bool found = find(GetCurrentProcessId(), self) && find(self.th32ParentProcessID, parent);
  CloseHandle(snapshot);
  return found && std::wcscmp(parent.szExeFile, L"explorer.exe") == 0;
}

void SleepSeconds(int seconds) { Sleep(static_cast<DWORD>(seconds) * 1000); }

void* MapMemory(std::size_t bytes, std::size_t alignment) {
  // Reserve more than needed to find an aligned start, give it back and take the aligned part;
  // another thread may take the range in between, so try a few times, then settle for any start.
  if (bytes > SIZE_MAX - alignment) return nullptr;
  for (int attempt = 0; attempt < 4; ++attempt) {
    void* probe = VirtualAlloc(nullptr, bytes + alignment, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) break;
    auto base = reinterpret_cast<std::uintptr_t>(probe);
    std::uintptr_t start = (base + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    VirtualFree(probe, 0, MEM_RELEASE);
    void* p = VirtualAlloc(reinterpret_cast<void*>(start), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p != nullptr) return p;
  }
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }

void AdviseHugePages(void*, std::size_t) {}

void PrepareForWriting(void*, std::size_t) {}

double StrtodC(const char* text, char** end) {
  // mingw-w64's own parser (correctly rounded, like glibc's), not the one in msvcrt.dll.
  return __mingw_strtod(text, end);
}

const SocketCalls& Calls() {
  static const SocketCalls calls{"connectex", "wsarecv", "wsasend", WSAECONNREFUSED, WSAECONNRESET};
  return calls;
}

std::string SystemErrorText(long code) {
  wchar_t buf[300];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf,
                           300, nullptr);
  if (n == 0) n = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0, buf, 300, nullptr);
  if (n == 0) return "winapi error #" + std::to_string(static_cast<unsigned long>(code));
  while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r')) --n;
  return Utf16ToUtf8(View(buf, n));
}

std::string FirstNameserver() { return ""; }

void StartSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

Socket OpenSocket(int family, int type, int protocol) {
  StartSockets();
  return WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace zorv::platform
