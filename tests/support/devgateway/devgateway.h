// Runs the development gateway (devgateway/server.mjs: a Connect control plane and sample MCP servers)
// as a child process on 127.0.0.1 for integration tests, so they talk to the real SDK peers.
//
//   auto gw = zorv::testing::DevGateway::Start(R"({"servers": [{"name": "kitchen",
//                                                  "serve": {"tools": "kitchen"}}]})");
//   ASSERT_TRUE(gw.ok()) << gw.error().text();
//   std::string endpoint = (*gw)->base_url();   // http://127.0.0.1:PORT
//
// The configuration is written into a temporary directory of the gateway's own, and relative paths in
// it ("sandbox", "requestLog") resolve against that directory, so `(*gw)->Path("requests.jsonl")`
// finds the request log a test asked for. The destructor stops the gateway with SIGTERM and removes
// the directory.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace zorv::testing {

// A directory under $TMPDIR (or /tmp), removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to `name` (relative to the directory, parent directories created) and returns
  // the file's absolute path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

class DevGateway {
 public:
  // Writes `config_json` to config.json in a fresh directory and starts the gateway on it, waiting
  // until it announces its URL (at most 60 seconds: Node start-up on a loaded machine is slow).
  static Result<std::unique_ptr<DevGateway>> Start(const std::string& config_json);

  ~DevGateway();
  DevGateway(const DevGateway&) = delete;
  DevGateway& operator=(const DevGateway&) = delete;

  // The gateway's origin, "http://127.0.0.1:PORT", without a trailing slash.
  const std::string& base_url() const { return base_url_; }
  // The directory holding config.json; relative paths of the configuration resolve against it.
  const std::string& dir() const { return dir_.path(); }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  // Everything the gateway wrote to standard error so far (its own failures).
  std::string Stderr() const;
  // The lines of a file in dir() so far, such as a request log (one JSON line per request).
  std::vector<std::string> Lines(const std::string& name) const;

 private:
  DevGateway() = default;
  TempDir dir_;
  pid_t pid_ = -1;
  std::string base_url_;
};

}  // namespace zorv::testing
