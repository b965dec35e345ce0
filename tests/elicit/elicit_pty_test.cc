// The prompter on a real pseudo-terminal: elicit_prompt runs with the terminal as its standard
// input and error and a pipe as its standard output; the test reads the questions off the
// terminal and types the answers, Enter as a carriage return, Ctrl-C and Ctrl-D as the terminal's
// own control characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

#include "pty_process.h"

namespace {

using zorv::testing::PtyProcess;
using zorv::testing::UnservedPort;

// elicit_prompt answering `params` for the server "srv".
class Prompt : public PtyProcess {
 public:
  explicit Prompt(const std::string& params, const std::map<std::string, std::string>& env = {})
      : PtyProcess({ELICIT_PROMPT, "srv", params}, env) {}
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
  const UnservedPort listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/consent?a=1&b=$(id)';x";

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
  EXPECT_EQ(listener.accept(), -1);  // no connection ever reached the URL's host
  EXPECT_EQ(errno, EAGAIN);
  std::remove(record.c_str());
  std::remove(opener.c_str());
  rmdir(dir);
}

}  // namespace
