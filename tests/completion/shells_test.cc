// The completion scripts in completions/, run by the real shells (bash with bash-completion, zsh,
// fish) against the built program and the development gateway: what each shell offers for a
// server, a tool, a flag and a flag's value, and what its line editor puts on the command line
// when a user types TAB on a terminal. PowerShell is not packaged for Debian; its script is not
// run here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/devgateway/gateway_suite.h"
#include "support/fakegateway/fake_gateway.h"
#include "support/spawn/subprocess.h"

namespace zorv::e2e {
namespace {

// Values a peer can list in an enum that a command line cannot carry as they are, or that a shell
// would act on. Each is a property of its own (--v00 ...) and the items of an array (--l00 ...).
// `list` is the list flag's value that the completed line must pass: the item as the list reader
// reads it back as exactly the value, or empty where no list can hold it (nothing offered).
struct Hostile {
  std::string value;
  std::string list;
};

const std::vector<Hostile>& HostileValues() {
  using namespace std::string_literals;
  static const auto* values = new std::vector<Hostile>{
      {"tab\there", "tab\there"},
      {"lf\nhere", "\"lf\nhere\""},
      {"cr\rhere", "cr\rhere"},
      {"crlf\r\nhere", ""},
      {"esc\x1b[31mred", "esc\x1b[31mred"},
      {"nul\0here"s, ""},
      {"del\x7fhere", "del\x7fhere"},
      {"nel\u0085here", "nel\u0085here"},
      {"csi\u009b2J", "csi\u009b2J"},
      {"bell\a\b\f\v", "bell\a\b\f\v"},
      {" lead", " lead"},
      {"trail ", "trail "},
      {"  both  ", "  both  "},
      {"it's", "it's"},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"back\\slash", "back\\slash"},
      {"end\\", "end\\"},
      {"\\t", "\\t"},
      {"$(touch pwned)", "$(touch pwned)"},
      {"`touch pwned`", "`touch pwned`"},
      {"a;touch pwned", "a;touch pwned"},
      {"a&touch pwned&", "a&touch pwned&"},
      {"a|touch pwned", "a|touch pwned"},
      {"$HOME", "$HOME"},
      {"$'x'", "$'x'"},
      {"*", "*"},
      {"a?[b]", "a?[b]"},
      {"{a,b}", "\"{a,b}\""},
      {"~root", "~root"},
      {"!!", "!!"},
      {"#hash", "#hash"},
      {"k=v", "k=v"},
      {"a:b", "a:b"},
      {"a,b", "\"a,b\""},
      {"<in >out", "<in >out"},
      {"-dash", "-dash"},
      {"日本語 ü", "日本語 ü"},
      {"", "\"\""},
  };
  return *values;
}

// A JSON string, every byte outside printable ASCII escaped.
std::string JSONString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Flag names by position in the table: --v07, --l07.
std::string Numbered(char kind, std::size_t i) { return kind + std::to_string(i / 10) + std::to_string(i % 10); }

std::string HostileServer() {
  std::string properties;
  for (std::size_t i = 0; i < HostileValues().size(); ++i) {
    const std::string v = JSONString(HostileValues()[i].value);
    if (i > 0) properties += ", ";
    properties += "\"" + Numbered('v', i) + "\": {\"type\": \"string\", \"enum\": [" + v + ", " + v + "]}, \"" +
                  Numbered('l', i) + "\": {\"type\": \"array\", \"items\": {\"type\": \"string\", \"enum\": [" + v +
                  "]}}";
  }
  return R"({"name": "odd", "serve": {"tools": "static", "definitions": [{"name": "pick", "inputSchema": )"
         R"({"type": "object", "properties": {)" +
         properties + "}}}]}}";
}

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
        "force": {"type": "boolean", "description": "Force it"}}}}]}},
    {"name": "kitchen", "serve": {"tools": "kitchen"}},
)";

std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string path = std::string(dir) + "/" + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

class Shells : public GatewaySuite<Shells> {
 public:
  static std::string Config() { return kConfig + HostileServer() + "]}"; }

 protected:
  // Runs `shell` with `args`; zorv (the built one) is first on PATH and points at `endpoint`, the
  // development gateway unless given.
  static Outcome Shell(const std::string& shell, const std::vector<std::string>& args, std::string endpoint = {}) {
    std::string path = Which(shell);
    EXPECT_FALSE(path.empty()) << shell << " is not installed (scripts/setup installs it)";
    Environment env;
    testsupport::WithoutTokenOrProxies(env.changes);
    env.changes.emplace("TALU_ENDPOINT", endpoint.empty() ? gw_->base_url() : endpoint);
    env.changes.emplace("PATH", std::string(ZORV_BINARY_DIR) + ":/usr/bin:/bin");
    env.changes.emplace("HOME", gw_->dir());
    env.changes.emplace("XDG_CONFIG_HOME", gw_->dir());
    env.changes.emplace("XDG_DATA_HOME", gw_->dir());
    env.changes.emplace("ZORV_ZSH_FPATH", std::string(ZORV_SOURCE_DIR) + "/completions");
    if (path.empty()) return {};
    return e2e::Run(path, args, env);
  }

  // Types each of `keys` into the interactive `shell` on a pseudo-terminal (shell_pty.zsh), with
  // zorv's completion loaded, in a new directory `dir`; gives what the lines printed with
  // printf '\x40@...'. `paced`: each of `keys` prints one such line (shell_pty.zsh --paced).
  static std::string Typed(const std::string& shell, const std::string& dir, const std::vector<std::string>& keys,
                           const std::string& endpoint = {}, bool paced = false) {
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
    const std::string completions = std::string(ZORV_SOURCE_DIR) + "/completions";
    std::string command, setup;
    if (shell == "bash" || shell == "bash-plain") {
      command = "bash --norc --noprofile -i";
      setup = "PS1= PS2= HISTFILE=; bind 'set enable-bracketed-paste off'; ";
      if (shell == "bash") setup += "source /usr/share/bash-completion/bash_completion; ";
      setup += "source " + completions + "/zorv.bash";
    } else if (shell == "zsh") {
      command = "zsh -f -i";
      setup = "PS1=; fpath=(" + completions + " $fpath); autoload -Uz compinit; compinit -u -D";
    } else {
      command = "fish --no-config -i";
      setup = "source " + completions + "/zorv.fish";
    }
    std::vector<std::string> args{std::string(ZORV_SOURCE_DIR) + "/tests/completion/shell_pty.zsh"};
    if (paced) args.emplace_back("--paced");
    args.insert(args.end(), {command, setup + "; cd " + dir});
    args.insert(args.end(), keys.begin(), keys.end());
    Outcome r = Shell("zsh", args, endpoint);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

// Keys that type `line` and a TAB, then run the completed line with printf in front in place of
// zorv, so that each word the line passes comes back as "[word]".
std::string CompleteAndShow(const std::string& line) { return line + "\t\x01printf '\\x40@[%s]\\n' \n"; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Servers and tools named by a peer that means harm.
testing::FakeGateway* HostileGateway() {
  static auto* gw = new testing::FakeGateway({
      {.name = "sub$({touch,pwned})", .description = "Runs nothing."},
      {.name = ":4", .description = "Not a directive."},
      {.name = "tab\there"},
      {.name = "line\nfeed"},
      {.name = "kit", .tools = {{.name = "x$({touch,pwned})"}}},
  });
  return gw;
}

TEST_F(Shells, CompletedNamesRunNothing) {
  // Each name goes on the line quoted: the line passes the name (a tab or line feed in it as the
  // \t or \n it is shown as) and runs no part of it. A name typed quoted is read as its value.
  const std::vector<std::string> keys{
      CompleteAndShow("zorv su"),
      CompleteAndShow("zorv kit x"),
      CompleteAndShow("zorv kit x\\$\\(\\{touch\\,pwned\\}\\) --h"),
      CompleteAndShow("zorv ta"),
      CompleteAndShow("zorv li"),
  };
  const std::string shown =
      "[zorv]\n[sub$({touch,pwned})]\n"
      "[zorv]\n[kit]\n[x$({touch,pwned})]\n"
      "[zorv]\n[kit]\n[x$({touch,pwned})]\n[--help]\n"
      "[zorv]\n[tab\\there]\n"
      "[zorv]\n[line\\nfeed]\n";
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    const std::string dir = gw_->Path("names-" + shell);
    EXPECT_EQ(Typed(shell, dir, keys, HostileGateway()->base_url()), shown) << shell;
    EXPECT_FALSE(Exists(dir + "/pwned")) << shell;
  }

  // Run as completed, zorv itself gets the server's name.
  const std::string dir = gw_->Path("names-run");
  EXPECT_EQ(Typed("bash", dir, {"zorv su\t\n", "printf '\\x40@%s\\n' $?\n"}, HostileGateway()->base_url()), "0\n");
  EXPECT_FALSE(Exists(dir + "/pwned"));
}

TEST_F(Shells, BashOffersANameStartingWithAColon) {
  const std::string dir = gw_->Path("colon");
  EXPECT_EQ(Typed("bash", dir, {CompleteAndShow("zorv :")}, HostileGateway()->base_url()), "[zorv]\n[:4]\n");
}

TEST_F(Shells, FlagValuesFromTheSchema) {
  // kitchen's greet lists its greetings; one holds a blank, one a quote.
  const std::vector<std::string> keys{
      CompleteAndShow("zorv kitchen greet --greeting Go"),
      CompleteAndShow("zorv kitchen greet --greeting=G\\'"),
  };
  const std::string shown =
      "[zorv]\n[kitchen]\n[greet]\n[--greeting]\n[Good morning]\n"
      "[zorv]\n[kitchen]\n[greet]\n[--greeting=G'day]\n";
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    EXPECT_EQ(Typed(shell, gw_->Path("values-" + shell), keys), shown) << shell;
  }
}

// The hexadecimal bytes of `s`, as last_arg.sh prints them.
std::string Hex(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

TEST_F(Shells, HostileValuesArriveAsTheyAreOrAreNotOffered) {
  // Each value is completed on a terminal as the next word, after "=", and as a list's item, and
  // the completed line is run with last_arg.sh in front of it in place of zorv: its last argument
  // must be the value (the list's text for a list), or the flag itself where nothing was offered.
  // A NUL cannot be passed at all. fish takes a tab in a candidate for the start of its
  // description and reads one candidate a line, puts a "~" that starts a word on the line as it is
  // (a home directory), and an empty word not at all: it offers no value that would be changed so.
  const std::string show = "\x01sh " + std::string(ZORV_SOURCE_DIR) + "/tests/completion/last_arg.sh \n";
  for (const std::string shell : {"bash", "bash-plain", "zsh", "fish"}) {
    auto offered = [&shell](const std::string& word, bool own) {
      if (word.find('\0') != std::string::npos) return false;
      if (shell != "fish") return true;
      return word.find_first_of("\t\n") == std::string::npos && !(own && (word.empty() || word[0] == '~'));
    };
    std::vector<std::string> keys, want;
    for (std::size_t i = 0; i < HostileValues().size(); ++i) {
      const Hostile& h = HostileValues()[i];
      const std::string v = "--" + Numbered('v', i), l = "--" + Numbered('l', i);
      keys.push_back("zorv odd pick " + v + " \t" + show);
      want.push_back(Hex(offered(h.value, true) ? h.value : v));
      keys.push_back("zorv odd pick " + v + "=\t" + show);
      want.push_back(Hex(v + "=" + (offered(h.value, false) ? h.value : "")));
      keys.push_back("zorv odd pick " + l + " \t" + show);
      want.push_back(Hex(!h.list.empty() && offered(h.list, true) ? h.list : l));
    }
    const std::string dir = gw_->Path("hostile-" + shell);
    const std::string got = Typed(shell, dir, keys, {}, true);
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = got.find('\n', at)) != std::string::npos; at = nl + 1) {
      lines.push_back(got.substr(at, nl - at));
    }
    ASSERT_EQ(lines.size(), want.size()) << shell << "\n" << got;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(lines[k], want[k]) << shell << ": " << JSONString(HostileValues()[k / 3].value) << " in "
                                   << keys[k].substr(0, keys[k].find('\t'));
    }
    EXPECT_FALSE(Exists(dir + "/pwned")) << shell;
  }
}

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
