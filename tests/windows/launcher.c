/* Starts the command line that follows its own program name as a child process that shares its
   standard handles, waits for it and exits with the child's status. Built under the names the
   desktop-start check compares against (explorer.exe, Explorer.EXE), it stands in for the Windows
   desktop as zorv's parent. */
#include <windows.h>

int main(void) {
  wchar_t* line = GetCommandLineW();
  /* Skip our own name: quoted up to the closing quote, otherwise up to the first blank. */
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;

  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) return 127;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return (int)status;
}
