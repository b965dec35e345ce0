// Runs a program as a child process with an environment of the test's choosing and captures what
// it writes, so tests see exactly what a user's terminal would.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/spawn/spawn.h"

namespace zorv::e2e {

struct Outcome {
  int status = -1;  // exit status; -1 when the child did not exit normally
  std::string out;
  std::string err;
};

struct Environment {
  // Variables to set; std::nullopt removes a variable the parent has.
  testsupport::EnvironmentChanges changes;
};

// Runs `program` with `args` (argv[1..]) and the parent's environment changed by `env`. Gives up and
// kills the child after `timeoutSeconds`, reporting status -1.
Outcome Run(const std::string& program, const std::vector<std::string>& args, const Environment& env,
            int timeoutSeconds = 60);

// Runs the program under test: `built` (the zorv of this build), unless ZORV_PROGRAM_UNDER_TEST
// names a command to run in its place, as words separated by blanks (scripts/test-windows sets
// "scripts/wine .../zorv.exe"). A Windows program words socket errors as its system does; they are
// mapped back to the Linux texts (a table in subprocess.cc) so that one set of expectations serves
// both. tests/windows checks the Windows texts themselves.
// The program under test as a shell command line (blank-separated words, no quoting).
std::string ProgramUnderTestCommand(const std::string& built);
Outcome RunProgramUnderTest(const std::string& built, const std::vector<std::string>& args, const Environment& env,
                            int timeoutSeconds = 60);

}  // namespace zorv::e2e
