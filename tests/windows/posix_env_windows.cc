// setenv and unsetenv on Windows (see posix_env.h). zorv reads the process's environment block
// (GetEnvironmentVariableW), libcurl reads it too, and getenv reads the C runtime's copy: both are
// set. The runtime cannot hold an empty value (_putenv with "NAME=" removes the name), the block can.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "windows/posix_env.h"

int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && GetEnvironmentVariableA(name, nullptr, 0) != 0) return 0;
  if (*value != '\0') _putenv((std::string(name) + "=" + value).c_str());
  return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

int unsetenv(const char* name) {
  _putenv((std::string(name) + "=").c_str());
  SetEnvironmentVariableA(name, nullptr);
  return 0;
}
