// Runs a program as a child process with an environment of the test's choosing and captures what
// it writes, so tests see exactly what a user's terminal would.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorv::e2e {

struct Outcome {
  int status = -1;  // exit status; -1 when the child did not exit normally
  std::string out;
  std::string err;
};

struct Environment {
  // Variables to set; std::nullopt removes a variable the parent has.
  std::map<std::string, std::optional<std::string>> changes;
};

// Runs `program` with `args` (argv[1..]) and the parent's environment changed by `env`. Gives up and
// kills the child after `timeoutSeconds`, reporting status -1.
Outcome Run(const std::string& program, const std::vector<std::string>& args, const Environment& env,
            int timeoutSeconds = 60);

}  // namespace zorv::e2e
