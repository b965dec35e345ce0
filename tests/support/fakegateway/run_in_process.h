// The whole program run in the test's process, as Main runs it with TALU_ENDPOINT set: one HTTP
// client for the control plane and the MCP servers, no token, neither stream a terminal.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "http/http.h"
#include "zorv/run.h"

namespace zorv::testing {

struct RunOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline RunOutcome RunInProcess(http::Client& client, const std::string& baseURL, const std::vector<std::string>& args) {
  app::RunConfig config;
  config.baseURL = baseURL;
  config.endpointSet = true;
  config.controlPlane = &client;
  config.mcp = &client;
  std::ostringstream out, err;
  RunOutcome o;
  o.status = app::Run(config, args, out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

}  // namespace zorv::testing
