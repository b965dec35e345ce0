// The Windows side of platform/terminal.h.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/interrupt.h"
#include "platform/terminal.h"
#include "platform/utf16.h"

namespace zorv::platform {

namespace {
// Ctrl-C ends a console read at once, while the handler that records it runs on a thread of its
// own: wait a moment for the record before taking the empty read for anything else.
bool InterruptArrives() {
  for (int i = 0; i < 20 && base::Interrupted() == 0; ++i) Sleep(10);
  return base::Interrupted() != 0;
}
}  // namespace

LineRead ReadInputLine(std::string& line) {
  line.clear();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode) != 0;
  std::u16string wide;  // a console line, converted once it is whole
  for (;;) {
    if (base::Interrupted() != 0) return LineRead::kInterrupted;
    DWORD n = 0;
    if (console) {
      wchar_t c = 0;
      if (!ReadConsoleW(in, &c, 1, &n, nullptr) || n == 0) {
        if (InterruptArrives()) return LineRead::kInterrupted;
        if (n == 0 && GetLastError() != ERROR_OPERATION_ABORTED) return LineRead::kEnd;
        continue;
      }
      if (c == 0x1A && wide.empty()) return LineRead::kEnd;  // Ctrl-Z at the start of a line
      if (c == L'\n') {
        if (!wide.empty() && wide.back() == u'\r') wide.pop_back();
        line = Utf16ToUtf8(wide);
        return LineRead::kLine;
      }
      wide += static_cast<char16_t>(c);
      continue;
    }
    char c = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr) || n == 0) {
      if (InterruptArrives()) return LineRead::kInterrupted;
      return LineRead::kEnd;
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return LineRead::kLine;
    }
    line += c;
  }
}

Desktop ThisDesktop() { return Desktop::kWindows; }

bool OnPath(const std::string&) { return false; }

bool StartProgram(const std::vector<std::string>&) { return false; }

bool OpenByAssociation(const std::string& url) {
  std::u16string wide = Utf8ToUtf16Stream().Convert(url);
  std::wstring w(wide.begin(), wide.end());
  HINSTANCE h = ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(h) > 32;
}

}  // namespace zorv::platform
