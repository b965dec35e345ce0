// The completion scripts in completions/, run by the real shells (bash with bash-completion, zsh,
// fish) against the built program and the development gateway: what each shell offers for a
// server, a tool, a flag and a boolean's value. PowerShell is not packaged for Debian; its script
// is not run here.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/devgateway/devgateway.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {
namespace {

using testing::DevGateway;

constexpr const char* kConfig = R"({
  "servers": [
    {"name": "files", "description": "File access tools.", "serve": {"tools": "static", "definitions": [
      {"name": "read", "description": "Read a file.", "inputSchema": {"type": "object",
        "properties": {"path": {"type": "string", "description": "Path of the file"}}}},
      {"name": "remove", "description": "Remove a file."},
      {"name": "write", "description": "Write a file."}]}},
    {"name": "fish", "description": "Not the shell."},
    {"name": "kit", "serve": {"tools": "static", "definitions": [
      {"name": "echo", "description": "Echo.", "inputSchema": {"type": "object", "properties": {
        "force": {"type": "boolean", "description": "Force it"}}}}]}}
  ]
})";

std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string path = std::string(dir) + "/" + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

class Shells : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto gw = DevGateway::Start(kConfig);
    ASSERT_TRUE(gw.ok()) << gw.error().text();
    gw_ = std::move(*gw).release();
  }
  static void TearDownTestSuite() {
    delete gw_;
    gw_ = nullptr;
  }

  // Runs `shell` with `args`; zorv (the built one) is first on PATH and points at the gateway.
  static Outcome Shell(const std::string& shell, const std::vector<std::string>& args) {
    std::string path = Which(shell);
    EXPECT_FALSE(path.empty()) << shell << " is not installed (scripts/setup installs it)";
    Environment env;
    testsupport::WithoutTokenOrProxies(env.changes);
    env.changes.emplace("TALU_ENDPOINT", gw_->base_url());
    env.changes.emplace("PATH", std::string(ZORV_BINARY_DIR) + ":/usr/bin:/bin");
    env.changes.emplace("HOME", gw_->dir());
    env.changes.emplace("XDG_CONFIG_HOME", gw_->dir());
    env.changes.emplace("XDG_DATA_HOME", gw_->dir());
    env.changes.emplace("ZORV_ZSH_FPATH", std::string(ZORV_SOURCE_DIR) + "/completions");
    if (path.empty()) return {};
    return e2e::Run(path, args, env);
  }

  static DevGateway* gw_;
};

DevGateway* Shells::gw_ = nullptr;

TEST_F(Shells, Bash) {
  // COMP_WORDS as readline splits them ("=" is a word of its own); bash-completion puts
  // "--force=" back together.
  const std::string script = std::string("source /usr/share/bash-completion/bash_completion\nsource ") +
                             ZORV_SOURCE_DIR + R"(/completions/zorv.bash
ask() { COMP_LINE=$1; COMP_POINT=${#1}; shift; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=()
        _zorv; printf '%s|' "${COMPREPLY[@]}"; echo; }
ask "zorv fi" zorv fi
ask "zorv files r" zorv files r
ask "zorv files read --p" zorv files read --p
ask "zorv kit echo --force=" zorv kit echo --force =
ask "zorv kit echo --force=f" zorv kit echo --force = f
ask "zorv nosuch " zorv nosuch ""
COMP_TYPE=63 ask "zorv files re" zorv files re
complete -p zorv
)";
  Outcome r = Shell("bash", {"--norc", "--noprofile", "-c", script});
  EXPECT_EQ(r.out,
            "files|fish|\n"
            "read|remove|\n"
            "--path|\n"
            "true|false|\n"
            "false|\n"
            "|\n"
            "read    (Read a file.)|remove  (Remove a file.)|\n"
            "complete -F _zorv zorv\n")
      << r.err;
}

TEST_F(Shells, Zsh) {
  auto ask = [](const std::string& line) {
    return Shell("zsh", {"-f", std::string(ZORV_SOURCE_DIR) + "/tests/completion/zsh_capture.zsh", line}).out;
  };
  EXPECT_EQ(ask("zorv fi"), "files -- File access tools.\nfish -- Not the shell.\n");
  EXPECT_EQ(ask("zorv files re"), "read -- Read a file.\nremove -- Remove a file.\n");
  EXPECT_EQ(ask("zorv files read --"), "--help -- help for read\n--path -- Path of the file\n");
  EXPECT_EQ(ask("zorv kit echo --force="), "--force=true\n--force=false\n");
}

TEST_F(Shells, Fish) {
  const std::string script = std::string("source ") + ZORV_SOURCE_DIR + R"(/completions/zorv.fish
for line in "zorv fi" "zorv files re" "zorv files read --" "zorv kit echo --force=t" "zorv nosuch "
    complete -C $line; echo .
end
)";
  Outcome r = Shell("fish", {"--no-config", "-c", script});
  EXPECT_EQ(r.out,
            "files\tFile access tools.\nfish\tNot the shell.\n.\n"
            "read\tRead a file.\nremove\tRemove a file.\n.\n"
            "--help\thelp for read\n--path\tPath of the file\n.\n"
            "--force=true\n.\n"
            ".\n")
      << r.err;
}

}  // namespace
}  // namespace zorv::e2e
