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

struct Spawned {
  pid_t pid = -1;  // -1: not started, and `error` says why
  int out = -1;    // read ends of the child's standard output and error (close-on-exec)
  int err = -1;
  std::string error;
};

// Runs `path` with `argv` (argv[0] included).
Spawned Spawn(const std::string& path, const std::vector<std::string>& argv, const EnvironmentChanges& changes);

}  // namespace zorv::testsupport
