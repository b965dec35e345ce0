// Starts the TypeScript-SDK MCP server of src/mcp/testdata on 127.0.0.1 for one test and stops it
// (by its process id) when the test ends. Header-only, so that any test binary can use it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/http.h"

namespace zorv::testing {

class NodeMcpServer {
 public:
  // `mode` is one of stateful-sse, stateful-json, stateless-sse, stateless-json; `extra` are more
  // "--name=value" arguments of the script. `fixture`, when not empty, is JSON written to a file
  // that the script reads (tools, results, errors).
  NodeMcpServer(const std::string& mode, const std::string& fixture = "", std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"node", std::string(ZORV_SOURCE_DIR) + "/src/mcp/testdata/mcp_server.mjs",
                                     "--mode=" + mode};
    if (!fixture.empty()) {
      char path[] = "/tmp/zorv-mcp-fixture-XXXXXX";
      int fd = mkstemp(path);
      if (fd < 0) throw std::runtime_error("mkstemp failed");
      close(fd);
      fixture_path_ = path;
      std::ofstream(fixture_path_) << fixture;
      args.push_back("--fixture=" + fixture_path_);
    }
    for (auto& e : extra) args.push_back(std::move(e));

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("node", argv.data());
      _exit(127);
    }
    close(out[1]);
    // The script prints "listening <port>" once it accepts connections.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("listening ", 0) != 0) {
      Stop();
      throw std::runtime_error("MCP test server did not start: " + line);
    }
    port_ = std::atoi(line.c_str() + 10);
  }

  ~NodeMcpServer() {
    Stop();
    if (!fixture_path_.empty()) std::remove(fixture_path_.c_str());
  }

  NodeMcpServer(const NodeMcpServer&) = delete;
  NodeMcpServer& operator=(const NodeMcpServer&) = delete;

  std::string Url(const std::string& path = "/mcp") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // The MCP requests the server received so far, as a JSON array of {method, headers, body}
  // (header names in lower case).
  std::string RequestLog() const {
    http::Request r;
    r.url = Url("/__requests");
    auto resp = http::DefaultClient().Do(r);
    return resp.ok() ? resp->body : "[]";
  }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string fixture_path_;
};

}  // namespace zorv::testing
