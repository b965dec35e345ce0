// The prompter on a real pseudo-terminal: elicit_prompt runs with the terminal as its standard
// input and error and a pipe as its standard output; the test reads the questions off the
// terminal and types the answers, Enter as a carriage return, Ctrl-C and Ctrl-D as the terminal's
// own control characters.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Prompt {
 public:
  // Starts elicit_prompt on a new terminal with `env` added to this process's environment.
  Prompt(const std::string& params, const std::map<std::string, std::string>& env = {}) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string var(*e);
      if (env.count(var.substr(0, var.find('='))) == 0) vars.push_back(var);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    envp.reserve(vars.size() + 1);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = ELICIT_PROMPT, server = "srv", p = params;
    char* argv[] = {program.data(), server.data(), p.data(), nullptr};
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    EXPECT_GT(pid_, 0);
    close(out[1]);
    out_ = out[0];
  }
  ~Prompt() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(out_);
  }

  // Reads the terminal until `text` has appeared since the last wait; false after 10 s.
  bool waitFor(const std::string& text) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (screen_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline || !readSome()) return false;
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }
  void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Waits for the program to end; its standard output and exit status (-1 when it was killed
  // after 10 s).
  std::pair<std::string, int> finish() {
    std::string out;
    char buf[4096];
    auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      pollfd p{.fd = out_, .events = POLLIN, .revents = 0};
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        break;
      }
      if (poll(&p, 1, 200) <= 0) continue;
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, n);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    while (readSome()) {
    }
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  const std::string& screen() const { return screen_; }
  int master() const { return master_; }

 private:
  bool readSome() {
    pollfd p{.fd = master_, .events = POLLIN, .revents = 0};
    if (poll(&p, 1, 200) <= 0) return !waited_;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, n);
    return true;
  }
  pid_t pid_ = -1;
  int master_ = -1;
  int out_ = -1;
  bool waited_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

const char* kForm =
    R"({"message":"Who are you?","requestedSchema":{"type":"object","properties":{)"
    R"("name":{"type":"string","title":"Name"},"age":{"type":"integer","minimum":0},)"
    R"("color":{"type":"string","oneOf":[{"const":"#f00","title":"Red"},{"const":"#0f0","title":"Green"}]}},)"
    R"("required":["name"]}})";

TEST(ElicitTerminal, TypedAnswersComeBack) {
  Prompt p(kForm);
  ASSERT_TRUE(p.waitFor("The MCP server \"srv\" asks for input:\r\n  Who are you?\r\n")) << p.screen();
  ASSERT_TRUE(p.waitFor("Name (name) (required): text\r\n> ")) << p.screen();
  p.type("Ann Lee\r");
  ASSERT_TRUE(p.waitFor("age: a whole number, at least 0\r\n> ")) << p.screen();
  p.type("-3\r");
  ASSERT_TRUE(p.waitFor("the number must be at least 0.\r\n> ")) << p.screen();
  p.type("41\r");
  ASSERT_TRUE(p.waitFor("  2) Green\r\n> ")) << p.screen();
  p.type("2\r");
  ASSERT_TRUE(p.waitFor("  3. color: Green\r\nSend them?")) << p.screen();
  p.type("a\r");
  auto [out, status] = p.finish();
  EXPECT_EQ(out, "{\"action\":\"accept\",\"content\":{\"age\":41,\"color\":\"#0f0\",\"name\":\"Ann Lee\"}}\n");
  EXPECT_EQ(status, 0) << p.screen();
  EXPECT_NE(p.screen().find("Ann Lee\r\n"), std::string::npos);  // the terminal echoed the typing
}

TEST(ElicitTerminal, EndOfInputCancelsAndCtrlCInterrupts) {
  {
    Prompt p(kForm);
    ASSERT_TRUE(p.waitFor("> ")) << p.screen();
    p.type("\x04");
    auto [out, status] = p.finish();
    EXPECT_EQ(out, "{\"action\":\"cancel\"}\n");
    EXPECT_EQ(status, 0);
  }
  Prompt p(kForm);
  termios before{};
  ASSERT_EQ(tcgetattr(p.master(), &before), 0);
  ASSERT_TRUE(p.waitFor("> ")) << p.screen();
  p.type("half an ans");
  ASSERT_TRUE(p.waitFor("half an ans"));
  p.type("\x03");
  auto [out, status] = p.finish();
  EXPECT_EQ(out, "interrupted 2\n");
  EXPECT_EQ(status, 130);
  termios after{};
  ASSERT_EQ(tcgetattr(p.master(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);  // still echoing, line by line
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// A URL on a port where this test listens: accepting it starts the opener (a script standing in
// for xdg-open that records its arguments), and nothing ever connects to the port.
TEST(ElicitTerminal, URLIsOpenedOnlyWithConsentAndNeverFetched) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/consent?a=1&b=$(id)';x";

  char dir[] = "/tmp/elicit-opener-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string record = std::string(dir) + "/opened";
  const std::string opener = std::string(dir) + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << record << ".part && mv " << record
                        << ".part " << record << "\n";
  chmod(opener.c_str(), 0755);
  const std::string params = R"({"mode":"url","message":"Set your key.","url":")" + url + R"("})";
  const std::map<std::string, std::string> desktop = {{"DISPLAY", ":99"},
                                                      {"PATH", std::string(dir) + ":" + std::getenv("PATH")}};
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    std::remove(record.c_str());
    Prompt p(params, desktop);
    ASSERT_TRUE(p.waitFor("  URL:  " + url + "\r\n  Host: 127.0.0.1\r\n")) << p.screen();
    ASSERT_TRUE(p.waitFor("Open it? y = accept, n = decline, c = cancel: ")) << p.screen();
    usleep(100 * 1000);
    EXPECT_FALSE(std::ifstream(record).good());  // nothing opened before consent
    p.type(std::string(answer) + "\r");
    if (std::string(answer) == "y") {
      ASSERT_TRUE(p.waitFor("Opened in your browser.\r\nPress Enter when you are done there")) << p.screen();
      std::string recorded;
      for (int i = 0; i < 100 && recorded.empty(); ++i, usleep(50 * 1000)) {
        std::ifstream in(record);
        recorded.assign(std::istreambuf_iterator<char>(in), {});
      }
      EXPECT_EQ(recorded, "1\n" + url + "\n");  // one argument, the URL as it is: no shell saw it
      p.type("\r");
    }
    auto [out, status] = p.finish();
    EXPECT_EQ(out, std::string(answer) == "y" ? "{\"action\":\"accept\"}\n" : "{\"action\":\"decline\"}\n");
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(accept(listener, nullptr, nullptr), -1);  // no connection ever reached the URL's host
  EXPECT_EQ(errno, EAGAIN);
  close(listener);
  std::remove(record.c_str());
  std::remove(opener.c_str());
  rmdir(dir);
}

}  // namespace
