// zorv.exe, the Windows build, run under Wine beside the native binary: what differs on Windows
// (the system's texts for socket errors, the desktop-start notice, the console) and what must not
// (arguments and environment as UTF-8, bytes on pipes without \r). scripts/test-windows sets
// ZORV_WINDOWS_BUILD to the x86_64 build folder and ZORV_WINDOWS_I686_EXE to the 32-bit zorv.exe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "support/devgateway/devgateway.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {
namespace {

using testing::DevGateway;

const std::string kWine = ZORV_SOURCE_DIR "/scripts/wine";

std::string EnvOr(const char* name, const std::string& fallback = "") {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

// The system's words for the two socket errors zorv names. The tests run under Wine, whose
// FormatMessage texts differ from Windows' own ("No connection could be made because the target
// machine actively refused it." and "An existing connection was forcibly closed by the remote
// host."); zorv passes on whatever the system says. (A reset is not tested here: Wine hands a
// peer's reset to the program as an orderly end of stream. The platform layer's unit tests cover
// its wording.)
struct SystemTexts {
  const char* refused;
  const char* reset;
};
constexpr SystemTexts kWineTexts{"Connection refused.", "Connection reset by peer."};

// Linux texts and their Windows counterparts.
std::string AsOnWindows(std::string text, const SystemTexts& sys) {
  const std::pair<std::string, std::string> table[] = {
      {"connect: connection refused", std::string("connectex: ") + sys.refused},
      {"read: connection reset by peer", std::string("wsarecv: ") + sys.reset},
      {"write: connection reset by peer", std::string("wsasend: ") + sys.reset},
  };
  for (const auto& [linux, windows] : table) {
    for (size_t at = text.find(linux); at != std::string::npos; at = text.find(linux, at + windows.size()))
      text.replace(at, linux.size(), windows);
  }
  return text;
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    build_ = EnvOr("ZORV_WINDOWS_BUILD");
    if (build_.empty()) GTEST_SKIP() << "ZORV_WINDOWS_BUILD is not set (scripts/test-windows sets it)";
    exe_ = build_ + "/zorv.exe";
  }

  void StartGateway(const char* config) {
    auto gw = DevGateway::Start(config);
    ASSERT_TRUE(gw.ok()) << gw.error().text();
    gw_ = std::move(*gw);
  }

  Environment Env(Environment env = {}) const {
    testsupport::WithoutTokenOrProxies(env.changes);
    env.changes.emplace("REQUEST_METHOD", std::nullopt);
    env.changes.emplace("TALU_ENDPOINT", gw_ ? gw_->base_url() : "");
    env.changes.emplace("LANG", "C.UTF-8");
    return env;
  }

  // zorv.exe under Wine, and the command line in front of it (a launcher, for instance).
  Outcome RunWindows(const std::vector<std::string>& args, Environment env = {},
                     const std::vector<std::string>& before = {}) {
    std::vector<std::string> all = before;
    all.push_back(exe_);
    all.insert(all.end(), args.begin(), args.end());
    return e2e::Run(kWine, all, Env(std::move(env)));
  }
  Outcome RunLinux(const std::vector<std::string>& args, Environment env = {}) {
    return e2e::Run(ZORV_BINARY, args, Env(std::move(env)));
  }

  std::string build_;
  std::string exe_;
  std::unique_ptr<DevGateway> gw_;
};

constexpr const char* kGateway = R"({
  "servers": [
    {"name": "files", "description": "Fichiers \u2014 acc\u00e8s \u2713", "serve": {"tools": "static", "definitions": [
      {"name": "echo", "description": "Echo the arguments.", "inputSchema": {"type": "object", "properties": {
        "name": {"type": "string"}, "tags": {"type": "array", "items": {"type": "string"}},
        "ratio": {"type": "number"}, "\u00c4rger": {"type": "string"}}}}]}},
    {"name": "away", "description": "Nobody home.", "url": "http://127.0.0.1:9/mcp/"}
  ]
})";

// Byte for byte the native program's output and status: help, errors, tool results with non-ASCII
// arguments, warnings; and never a \r.
TEST_F(Windows, MatchesTheNativeProgramByteForByte) {
  StartGateway(kGateway);
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"files", "--help"},
      {"files", "echo", "--help"},
      {"files", "echo", "--name", "h\u00e9llo \u2014 \u2713", "--tags", "\u00e4,\"b c\"", "--ratio=0x1p-2",
       "--\u00e4rger=\u00c4"},
      {"files", "echo", "--ratio=1e400"},
      {"files", "echo", "--ratio", "2.2250738585072011e-308"},
      {"nosuch"},
      {"away", "anything"},
      {"files", "echo", "--name", "", "--tags=", "\"quoted\" and \\backslashed\\"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += " " + a;
    Outcome linux = RunLinux(args);
    Outcome windows = RunWindows(args);
    EXPECT_EQ(windows.status, linux.status) << shown;
    EXPECT_EQ(windows.out, linux.out) << shown;
    EXPECT_EQ(windows.err, AsOnWindows(linux.err, kWineTexts)) << shown;
    EXPECT_EQ(windows.out.find('\r'), std::string::npos) << shown;
    EXPECT_EQ(windows.err.find('\r'), std::string::npos) << shown;
  }
}

// The gateway's address reaches zorv as UTF-8; unset and empty differ only in the tip.
TEST_F(Windows, EndpointFromTheEnvironment) {
  struct Case {
    std::optional<std::string> endpoint;
    std::string err;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9/\u00e9\u2014\u2713",
       "error: could not reach gateway at http://127.0.0.1:9/\u00e9\u2014\u2713: listing MCP servers: unavailable: "
       "dial tcp 127.0.0.1:9: connectex: Connection refused.\n"},
      {std::nullopt,
       "error: could not reach gateway at http://localhost:8090: listing MCP servers: unavailable: "
       "dial tcp 127.0.0.1:8090: connectex: Connection refused.\n"
       "tip: set TALU_ENDPOINT to point to your Taluga\n"},
      {"",
       "error: could not reach gateway at http://localhost:8090: listing MCP servers: unavailable: "
       "dial tcp 127.0.0.1:8090: connectex: Connection refused.\n"},
  };
  for (const auto& c : cases) {
    Environment env;
    env.changes.emplace("TALU_ENDPOINT", c.endpoint);
    Outcome linux = RunLinux({"--help"}, env);
    if (linux.err.find("listing MCP servers: unavailable") == std::string::npos) {
      std::cerr << "skipped: something answers at " << c.endpoint.value_or("(unset)") << "\n";
      continue;
    }
    Outcome windows = RunWindows({"--help"}, env);
    EXPECT_EQ(windows.status, 1);
    EXPECT_EQ(windows.out, "");
    EXPECT_EQ(windows.err, c.err) << c.endpoint.value_or("(unset)");
    EXPECT_EQ(windows.err, AsOnWindows(linux.err, kWineTexts));
  }
}

// Started by a parent named exactly explorer.exe: the notice on standard error, a 5-second pause,
// status 1 and nothing on standard output. A parent named Explorer.EXE is not the desktop.
TEST_F(Windows, DesktopStartNotice) {
  StartGateway(kGateway);
  auto started = std::chrono::steady_clock::now();
  Outcome desktop = RunWindows({"files", "--help"}, {}, {build_ + "/tests/windows/explorer.exe"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(desktop.status, 1);
  EXPECT_EQ(desktop.out, "");
  EXPECT_EQ(desktop.err, "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
  EXPECT_GE(seconds, 4.5);
  EXPECT_LT(seconds, 40);

  Outcome other = RunWindows({"files", "--help"}, {}, {build_ + "/tests/windows/Explorer.EXE"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out, RunLinux({"files", "--help"}).out);
  EXPECT_EQ(other.err, "");
}

// On a console (Wine's, on a pseudo-terminal) text goes out as characters, so non-ASCII shows as
// itself; on a pipe the same run gives the UTF-8 bytes.
TEST_F(Windows, ConsoleShowsCharactersAndPipesGetBytes) {
  StartGateway(kGateway);
  std::string command = "'" + kWine + "' '" + exe_ + "' --help";
  Outcome console = e2e::Run("/usr/bin/script", {"-qec", command, "/dev/null"}, Env());
  EXPECT_EQ(console.status, 0) << console.err;
  // Wine's console draws on the terminal with control sequences and turns some blanks into
  // cursor moves: compare the characters that are not blanks.
  std::string shown = std::regex_replace(console.out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|[\r ]"), "");
  EXPECT_NE(shown.find("filesFichiers\u2014acc\u00e8s\u2713\n"), std::string::npos) << console.out;
  Outcome pipe = RunWindows({"--help"});
  EXPECT_NE(pipe.out.find("  files       Fichiers \u2014 acc\u00e8s \u2713\n"), std::string::npos) << pipe.out;
}

// What the 32-bit and 64-bit programs are and what they need: console programs that import only
// DLLs that ship with Windows (the C and C++ runtimes are linked in).
TEST_F(Windows, ExecutablesAreConsoleProgramsNeedingOnlySystemDlls) {
  struct Exe {
    std::string path;
    std::string objdump;
    std::string kind;
  };
  std::vector<Exe> exes = {{exe_, "x86_64-w64-mingw32-objdump", "PE32+ executable (console) x86-64"}};
  std::string i686 = EnvOr("ZORV_WINDOWS_I686_EXE");
  if (!i686.empty()) exes.push_back({i686, "i686-w64-mingw32-objdump", "PE32 executable (console) Intel 80386"});
  // SHELL32 opens a page a server asks the user to visit (ShellExecuteW), with consent.
  const std::set<std::string> systemDlls = {"ADVAPI32.dll", "bcrypt.dll",  "CRYPT32.dll", "KERNEL32.dll",
                                            "msvcrt.dll",   "SHELL32.dll", "WS2_32.dll"};
  for (const auto& exe : exes) {
    Outcome file = e2e::Run("/usr/bin/file", {"-b", exe.path}, {});
    EXPECT_EQ(file.out.rfind(exe.kind, 0), 0u) << file.out;
    Outcome dump = e2e::Run("/usr/bin/" + exe.objdump, {"-p", exe.path}, {});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::set<std::string> dlls;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
      auto at = line.find("DLL Name: ");
      if (at != std::string::npos) dlls.insert(line.substr(at + 10));
    }
    EXPECT_EQ(dlls, systemDlls) << exe.path;
    EXPECT_NE(dump.out.find("large address aware"), std::string::npos) << exe.path;
  }
}

}  // namespace
}  // namespace zorv::e2e
