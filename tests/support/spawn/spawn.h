// Starts a program for a test: standard input from /dev/null, standard output and error into
// pipes, the environment this process has with the given changes.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorv::testsupport {

// Variables to set; std::nullopt removes a variable this process has.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Removes the token and every proxy setting (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY in both
// cases) from what the child sees, unless `changes` already says something of that variable.
void WithoutTokenOrProxies(EnvironmentChanges& changes);

// This process's environment with `changes` applied, as "NAME=value" strings.
std::vector<std::string> EnvironmentWith(const EnvironmentChanges& changes);

struct Spawned {
  pid_t pid = -1;  // -1: not started, and `error` says why
  int out = -1;    // read ends of the child's standard output and error (close-on-exec)
  int err = -1;
  std::string error;
};

// Runs `path` with `argv` (argv[0] included).
Spawned Spawn(const std::string& path, const std::vector<std::string>& argv, const EnvironmentChanges& changes);

}  // namespace zorv::testsupport
