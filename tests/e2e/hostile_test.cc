// The real zorv binary against hostile or careless peers: a scripted control plane and scripted
// MCP servers on 127.0.0.1, giving answers no well-behaved peer gives, and environments a user
// pastes by mistake. The scripted servers record what reached them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quorlin/api/vyn/v1alpha1/mcp_server.pb.h"
#include "support/scripted/scripted_server.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {
namespace {

using testing::RecordedRequest;
using testing::Reply;
using testing::ScriptedServer;

struct Listed {
  std::string name, description, url;
};

// A ListMCPServers answer naming `servers`, all enabled.
Reply Listing(const std::vector<Listed>& servers) {
  quorlin::api::vyn::v1alpha1::ListMCPServersResponse response;
  for (const auto& s : servers) {
    auto* m = response.add_mcp_servers();
    m->set_name(s.name);
    m->set_description(s.description);
    m->set_url(s.url);
    m->set_enabled(true);
  }
  return Reply::Http(200, "OK", {"Content-Type: application/proto"}, response.SerializeAsString());
}

// An MCP server with one session whose tools/list answers `tools` (a JSON array).
Reply Mcp(const RecordedRequest& r, const std::string& tools, const std::string& session = "s1") {
  auto json = [](const std::string& body) { return Reply::Http(200, "OK", {"Content-Type: application/json"}, body); };
  if (r.method == "DELETE") return Reply::Http(200, "OK", {}, "");
  if (r.body.find("\"method\":\"initialize\"") != std::string::npos) {
    return Reply::Http(200, "OK", {"Content-Type: application/json", "Mcp-Session-Id: " + session},
                       R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{},)"
                       R"("serverInfo":{"name":"s","version":"1"}}})");
  }
  if (r.body.find("\"method\":\"notifications/initialized\"") != std::string::npos) {
    return Reply::Http(202, "Accepted", {}, "");
  }
  if (r.body.find("\"method\":\"tools/list\"") != std::string::npos) {
    return json(R"({"jsonrpc":"2.0","id":2,"result":{"tools":)" + tools + "}}");
  }
  return Reply::Http(400, "Bad Request", {}, "");
}

// Runs zorv with TALU_ENDPOINT as given, no token and no proxy unless `env` says otherwise.
Outcome Zorv(const std::string& endpoint, const std::vector<std::string>& args, Environment env = {}) {
  testsupport::WithoutTokenOrProxies(env.changes);
  env.changes.emplace("TALU_ENDPOINT", endpoint);
  return Run(ZORV_BINARY, args, env);
}

// Runs zorv as Zorv does, but with standard output and error on a pseudo-terminal (in raw mode,
// so the terminal adds no carriage returns); what the terminal received, both streams together.
Outcome OnTerminal(const std::string& endpoint, const std::vector<std::string>& args) {
  testsupport::EnvironmentChanges changes{{"TALU_ENDPOINT", endpoint}};
  testsupport::WithoutTokenOrProxies(changes);
  std::vector<std::string> env_strings = testsupport::EnvironmentWith(changes), arg_strings = {ZORV_BINARY};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> envp, argv;
  for (auto& e : env_strings) envp.push_back(e.data());
  for (auto& a : arg_strings) argv.push_back(a.data());
  envp.push_back(nullptr);
  argv.push_back(nullptr);

  Outcome o;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return o;
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (terminal < 0 || tcgetattr(terminal, &raw) != 0) return o;
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, terminal, 1);
  posix_spawn_file_actions_adddup2(&fa, terminal, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, ZORV_BINARY, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(terminal);
  if (rc != 0) {
    close(master);
    return o;
  }
  // Read until the child is gone: then the terminal reports an error (EIO) or end of file.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      o.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
  return o;
}

// A peer below HTTP: on each connection it reads what arrives first, however little, writes
// `answer` and ends its side, then waits for the client to close (so that nothing it left unread
// turns its close into a reset). For clients that do not speak first in HTTP, such as a TLS
// client's greeting.
class RawPeer {
 public:
  explicit RawPeer(std::string answer) : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        char buf[65536];
        if (recv(c, buf, sizeof buf, 0) > 0) {
          send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
          shutdown(c, SHUT_WR);
          while (recv(c, buf, sizeof buf, 0) > 0) {
          }
        }
        close(c);
      }
    });
  }
  ~RawPeer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A token pasted with a line break would write header lines, or a second request, of its own.
// It is refused before anything is sent, and its text is never shown.
TEST(Hostile, TokenWithLineBreaksIsNeverSent) {
  ScriptedServer gateway([](const RecordedRequest&) { return Listing({{"files", "", ""}}); });
  const std::string endpoint = gateway.Url("");
  for (const std::string token : {"s3cret\r", "s3cret\r\nX-Injected: yes", "s3cret\nX-Injected: yes",
                                  "s3cret\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}) {
    auto r = Zorv(endpoint, {"files"}, Environment{{{"TALU_TOKEN", token}}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: could not reach gateway at " + endpoint +
                         ": listing MCP servers: unavailable: net/http: invalid header field value for "
                         "\"Authorization\"\n");
  }
  EXPECT_EQ(gateway.connections(), 0);
  EXPECT_TRUE(gateway.requests().empty());
}

// A session id with a bare CR is not echoed: the next request, which would carry it, is refused
// before it is sent, and the listing fails with a warning.
TEST(Hostile, SessionIdWithABareCrIsNotEchoed) {
  ScriptedServer mcp([](const RecordedRequest& r) { return Mcp(r, "[]", "s\r1"); });
  ScriptedServer gateway([&](const RecordedRequest&) { return Listing({{"kit", "Kit.", mcp.Url("/mcp")}}); });
  auto r = Zorv(gateway.Url(""), {"kit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "warning: could not list tools for \"kit\": connecting to MCP server: sending "
            "\"notifications/initialized\": rejected by transport: Post \"" +
                mcp.Url("/mcp") + "\": net/http: invalid header field value for \"Mcp-Session-Id\"\n");
  ASSERT_EQ(mcp.requests().size(), 1u);
  EXPECT_NE(mcp.requests()[0].body.find("\"initialize\""), std::string::npos);
}

// A password in TALU_ENDPOINT is used, and shown as "***" wherever the endpoint or a URL made
// from it is shown.
TEST(Hostile, PasswordInTheEndpointIsNeverShown) {
  ScriptedServer gateway([](const RecordedRequest& r) {
    if (r.target.find("ListMCPServers") != std::string::npos) return Listing({{"kit", "Kit.", ""}});
    return Mcp(r, "[]");
  });
  const std::string hostport = "127.0.0.1:" + std::to_string(gateway.port());
  auto r = Zorv("http://user:pa55@" + hostport, {"kit"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Kit.\n\nURL: http://user:***@" + hostport +
                       "/mcp/v1/kit\n\nUsage:\n  zorv kit [flags]\n\n"
                       "Flags:\n  -h, --help   help for kit\n");
  ASSERT_FALSE(gateway.requests().empty());
  EXPECT_EQ(gateway.requests()[0].Header("Authorization"), "Basic dXNlcjpwYTU1");  // user:pa55

  const int closed = testing::ClosedPort();
  r = Zorv("http://user:pa55@127.0.0.1:" + std::to_string(closed), {"kit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: could not reach gateway at http://user:***@127.0.0.1:" + std::to_string(closed) +
                            ": listing MCP servers: unavailable: dial tcp 127.0.0.1:",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.err.find("pa55"), std::string::npos) << r.err;

  r = Zorv("http://user:pa55@h/%zz", {"kit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "error: could not reach gateway at http://user:***@h/%zz: listing MCP servers: unavailable: parse "
            "\"http://user:***@h/%zz/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers\": invalid URL "
            "escape \"%zz\"\n");
}

// Texts that name what happened: an over-long response head, a port out of range.
TEST(Hostile, TextsSayWhatHappened) {
  ScriptedServer gateway([](const RecordedRequest&) {
    return Reply::Http(200, "OK", {"Content-Type: application/proto", "X-Big: " + std::string(200'000, 'a')}, "");
  });
  auto r = Zorv(gateway.Url(""), {"kit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: could not reach gateway at " + gateway.Url("") +
                       ": listing MCP servers: unavailable: net/http: server response headers exceeded 102400 bytes; "
                       "aborted\n");

  r = Zorv("http://127.0.0.1:99999", {"kit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "error: could not reach gateway at http://127.0.0.1:99999: listing MCP servers: unavailable: dial "
            "tcp: address 99999: invalid port\n");
}

// A base URL whose path holds a blank, "#" or bytes beyond ASCII is used as Go's parser and client
// use it: the control plane's URL is a request URI ("#" is part of the path), a server URL made
// from it an ordinary URL ("#" starts a fragment, which is not sent); both escaped on the wire.
TEST(Hostile, BaseUrlPathsAreEscapedOnTheWire) {
  ScriptedServer gateway([](const RecordedRequest& r) {
    if (r.target.find("ListMCPServers") != std::string::npos) return Listing({{"kit", "Kit.", ""}});
    return Mcp(r, R"([{"name":"echo","inputSchema":{"type":"object"}}])");
  });
  const std::string endpoint = gateway.Url("/g w/\xc3\xa9#frag");
  auto r = Zorv(endpoint, {"kit"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n\nURL: " + endpoint + "/mcp/v1/kit\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  echo "), std::string::npos) << r.out;
  auto seen = gateway.requests();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/g%20w/%C3%A9%23frag/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers");
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].target, "/g%20w/%C3%A9") << i;
}

// Peers' text on a terminal: control characters in help and error lines are shown, not obeyed;
// a tool's result is data and passes as it came. Through pipes every byte stays as it was.
TEST(Hostile, ControlCharactersReachNoTerminal) {
  const std::string description =
      "Kit \x1b[2J\x1b]52;c;aGk=\a over\rwrite \xc2\x9b"
      "31m.";
  const std::string shown = "Kit \\x1b[2J\\x1b]52;c;aGk=\\a over\\rwrite \\u009b31m.";
  ScriptedServer gateway([&](const RecordedRequest& r) {
    if (r.target.find("ListMCPServers") != std::string::npos) {
      return Listing({{"kit", description, ""}, {"ki\x1b[8mt", "", ""}});
    }
    if (r.body.find("tools/call") != std::string::npos) {
      return Reply::Http(
          200, "OK", {"Content-Type: application/json"},
          R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"raw \u001b[1mbold\r"}]}})");
    }
    return Mcp(r, R"([{"name":"echo","description":"Echo \u001b[2J.","inputSchema":{"type":"object"}}])");
  });
  ScriptedServer failing([](const RecordedRequest&) {
    return Reply::Http(503, "Busy", {"Content-Type: application/json"},
                       "{\"code\":\"unavailable\",\"message\":\"down \\u001b]0;pwned\\u0007\"}");
  });

  // Help on the terminal.
  auto t = OnTerminal(gateway.Url(""), {"kit"});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out.rfind(shown + "\n\nURL: ", 0), 0u) << t.out;
  EXPECT_NE(t.out.find("  echo        Echo \\x1b[2J."), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find('\x1b'), std::string::npos) << t.out;
  t = OnTerminal(gateway.Url(""), {});
  EXPECT_NE(t.out.find("  ki\\x1b[8mt "), std::string::npos) << t.out;
  // An error line on the terminal.
  t = OnTerminal(failing.Url(""), {"kit"});
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.out, "error: could not reach gateway at " + failing.Url("") +
                       ": listing MCP servers: unavailable: down \\x1b]0;pwned\\a\n");
  // The tool's result, as it came.
  t = OnTerminal(gateway.Url(""), {"kit", "echo"});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out, "raw \x1b[1mbold\r\n");

  // Through pipes, nothing changes.
  auto p = Zorv(gateway.Url(""), {"kit"});
  EXPECT_EQ(p.out.rfind(description + "\n\nURL: ", 0), 0u) << p.out;
  EXPECT_NE(p.out.find("  echo        Echo \x1b[2J."), std::string::npos) << p.out;
  p = Zorv(failing.Url(""), {"kit"});
  EXPECT_EQ(p.err, "error: could not reach gateway at " + failing.Url("") +
                       ": listing MCP servers: unavailable: down \x1b]0;pwned\a\n");
  p = Zorv(gateway.Url(""), {"kit", "echo"});
  EXPECT_EQ(p.out, "raw \x1b[1mbold\r\n");
}

// Many enabled servers of one name, each at a URL of its own: only the first can ever run, and
// only its tools are listed, once per run, whether for help, a call or a completion.
TEST(Hostile, ManyServersOfOneNameAreListedOnce) {
  ScriptedServer mcp([](const RecordedRequest& r) {
    if (r.body.find("tools/call") != std::string::npos) {
      return Reply::Http(200, "OK", {"Content-Type: application/json"},
                         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"called"}]}})");
    }
    return Mcp(r, R"([{"name":"t","inputSchema":{"type":"object"}}])");
  });
  std::vector<Listed> servers;
  for (int i = 0; i < 1000; ++i)
    servers.push_back({"m", "Server " + std::to_string(i) + ".", mcp.Url("/mcp/" + std::to_string(i))});
  ScriptedServer gateway([&](const RecordedRequest&) { return Listing(servers); });

  struct Case {
    std::vector<std::string> args;
    std::string outHas;
    std::size_t requests;  // to MCP servers: a session to list the tools, and one to call
  };
  const Case cases[] = {
      {{"m"}, "Server 0.\n\nURL: " + mcp.Url("/mcp/0") + "\n", 4},
      {{"m", "t"}, "called\n", 8},
      {{"__complete", "m", ""}, "t\n", 4},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    auto r = Zorv(gateway.Url(""), c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    auto requests = mcp.requests();
    EXPECT_EQ(requests.size() - seen, c.requests) << c.args[0];
    EXPECT_EQ(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(seen), requests.end(),
                            [](const RecordedRequest& q) { return q.target != "/mcp/0"; }),
              0)
        << c.args[0];
    seen = requests.size();
  }
}

// Transport failures in the words Go's HTTP client has for them, after the usual prefixes.
TEST(Hostile, TransportTextsNameWhatTheyMet) {
  // An HTTP/2-only server answers an HTTP/1.1 request with its SETTINGS and a GOAWAY, and closes.
  ScriptedServer h2only([](const RecordedRequest&) {
    return Reply::Raw(std::string("\0\0\6\4\0\0\0\0\0\0\3\0\0\0\x64"
                                  "\0\0\x08\7\0\0\0\0\0\0\0\0\0\0\0\0\1",
                                  32),
                      Reply::End::kClose);
  });
  // A server that switches protocols nobody asked for.
  ScriptedServer upgrading([](const RecordedRequest&) {
    return Reply::Raw(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n\x81\x02hi");
  });
  // A plain HTTP server, spoken to in TLS, answers the greeting as a bad request.
  RawPeer plain(
      "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
      "400 Bad Request");
  const std::string plainHttps = "https://127.0.0.1:" + std::to_string(plain.port());
  // A peer that reads the TLS greeting and hangs up without a word.
  RawPeer silent("");
  const std::string silentHttps = "https://127.0.0.1:" + std::to_string(silent.port());
  // Through a proxy only: loopback endpoints are never proxied.
  const std::string remote = "http://gateway.invalid:8090";

  struct Case {
    const char* name;
    std::string endpoint;
    testsupport::EnvironmentChanges env;
    std::string text;  // after "listing MCP servers: "
  };
  const Case cases[] = {
      {"an HTTP/2-only server",
       h2only.Url(""),
       {},
       R"(unavailable: malformed HTTP response "\x00\x00\x06\x04\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00d)"
       R"(\x00\x00\b\a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01")"},
      {"a proxy port out of range",
       remote,
       {{"HTTP_PROXY", "http://127.0.0.1:99999"}},
       "unavailable: proxyconnect tcp: dial tcp: address 99999: invalid port"},
      {"a proxy URL cut short",
       remote,
       {{"HTTP_PROXY", "http://[::1"}},
       R"(unavailable: invalid proxy address "http://[::1": parse "http://[::1": missing ']' in host)"},
      {"plain HTTP at an https URL", plainHttps, {}, "unavailable: http: server gave HTTP response to HTTPS client"},
      {"an unasked 101", upgrading.Url(""), {}, "unknown: 101 Switching Protocols"},
      // Go's TLS client reads the end of the stream as such; the Connect client, as any end
      // before an answer.
      {"a hang-up after the TLS greeting", silentHttps, {}, "unavailable: unexpected EOF"},
  };
  for (const Case& c : cases) {
    auto r = Zorv(c.endpoint, {"m"}, Environment{c.env});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "error: could not reach gateway at " + c.endpoint + ": listing MCP servers: " + c.text + "\n")
        << c.name;
  }
}

// An HTTP/2-only server that sends its SETTINGS frame (9 bytes, no line feed) and waits for the
// client's own: what came is judged at once, not read on to a line end that never comes.
TEST(Hostile, AnHttp2PeerThatWaitsIsJudgedAtOnce) {
  ScriptedServer h2only(
      [](const RecordedRequest&) { return Reply::Raw(std::string("\0\0\0\4\0\0\0\0\0", 9), Reply::End::kKeepAlive); });
  const auto start = std::chrono::steady_clock::now();
  auto r = Zorv(h2only.Url(""), {"m"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: could not reach gateway at " + h2only.Url("") +
                R"(: listing MCP servers: unavailable: malformed HTTP response "\x00\x00\x00\x04\x00\x00\x00\x00\x00")"
                "\n");
  EXPECT_LT(took, std::chrono::seconds(1));
}

}  // namespace
}  // namespace zorv::e2e
