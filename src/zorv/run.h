// zorv's driver. Run lists the gateway's servers, builds the command tree and executes it, with
// everything from outside (gateway, token, HTTP clients, output streams) passed in; Main reads the
// environment, prepares the process's standard streams and calls Run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "http/http.h"

namespace zorv::app {

// What one run takes from its surroundings.
struct RunConfig {
  std::string baseURL;       // the gateway's base URL, as given (trailing slashes allowed)
  bool endpointSet = false;  // whether the user named the gateway; if not, a failure to reach it adds a tip
  std::string token;         // the control plane's bearer token; empty: none
  // For the control plane (the token is added to its requests, and only to them) and for MCP
  // servers. Both may be the same client.
  http::Client* controlPlane = nullptr;
  http::Client* mcp = nullptr;
  // Whether `out` and `err` go to a terminal. There, control characters in help and error text
  // (which carries peers' names, descriptions and messages) are shown, not obeyed; a tool's
  // result is written as it came either way.
  bool outIsTerminal = false;
  bool errIsTerminal = false;
  // Whether a person can answer a tool's questions there (standard input and error are terminals).
  bool canPrompt = false;
};

// The program with `args` (without the program name); returns the exit status, or for a run the
// user stopped with a signal 128 plus its number, as a shell reports it. Writes only to `out` and
// `err`, and flushes both before returning.
int Run(const RunConfig& config, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The whole program; returns the process exit status, or ends the process as the signal would
// have ended it when the user stopped the run.
int Main(int argc, char** argv);

}  // namespace zorv::app
