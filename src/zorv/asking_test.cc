#include "zorv/asking.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorv::app {
namespace {

TEST(Asking, ProgressLineText) {
  struct Case {
    double progress;
    std::optional<double> total;
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {3, 10, "copying", "copying: 3 of 10"},
      {0.25, std::nullopt, "", "0.25"},
      {2, 4, "", "2 of 4"},
      {1, std::nullopt, "a\x1b[2Jb\rc", "a\\x1b[2Jb\\rc: 1"},  // shown, not obeyed
      {1, 2, std::string(100, 'x'), std::string(72, 'x') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressLine(c.progress, c.total, c.message), c.line) << c.message;
}

// Reports closer together than the interval are not drawn; the line is taken back once, and not
// when nothing was drawn.
TEST(Asking, StatusLineIsRateLimitedAndErased) {
  std::ostringstream err;
  auto now = std::chrono::steady_clock::time_point();
  {
    TerminalHooks hooks("srv", nullptr, &err, [&now] { return now; });
    EXPECT_FALSE(hooks.can_elicit());
    EXPECT_TRUE(hooks.wants_progress());
    hooks.Erase();
    EXPECT_EQ(err.str(), "");
    hooks.Progress(1, 3, "a");
    now += kProgressInterval / 2;
    hooks.Progress(2, 3, "b");
    now += kProgressInterval;
    hooks.Progress(3, 3, "c");
    hooks.Erase();
    hooks.Erase();
  }
  EXPECT_EQ(err.str(), "\r\x1b[Ka: 1 of 3\r\x1b[Kc: 3 of 3\r\x1b[K");
}

}  // namespace
}  // namespace zorv::app
