#include "text/visible.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace zorv::text {
namespace {

TEST(VisibleControls, ShowsControlsAndPassesEverythingElse) {
  struct {
    std::string in, want;
  } cases[] = {
      {"plain text\twith tab\nand newline\n", "plain text\twith tab\nand newline\n"},
      {"clear \x1b[2J here", "clear \\x1b[2J here"},
      {"clip \x1b]52;c;aGk=\a", "clip \\x1b]52;c;aGk=\\a"},
      {"over\rwrite", "over\\rwrite"},
      {"crlf\r\n", "crlf\\r\n"},
      {std::string("nul\0\x01\x7f", 6), "nul\\x00\\x01\\x7f"},
      {"\b\f\v", "\\b\\f\\v"},
      {"c1 \xc2\x9b"
       "2J \xc2\x85",
       "c1 \\u009b2J \\u0085"},  // U+009B CSI, U+0085 NEL
      {"stray \x9b"
       "2J \x80",
       "stray \\x9b2J \\x80"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80 \xc2\xa0",
       "\xc3\xa9t\xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80 \xc2\xa0"},
      {"\xe2\x80\x9b"
       "x",
       "\xe2\x80\x9b"
       "x"},  // U+201B: its 0x9B is a continuation, not a control
      {"broken \xc2"
       "a \xe2\x9b"
       "b",
       "broken \xc2"
       "a \xe2\x9b"
       "b"},  // terminals show these as U+FFFD
      {"\xff\xc0\xa0", "\xff\xc0\xa0"},
  };
  for (const auto& c : cases) {
    std::ostringstream whole, bytewise;
    {
      VisibleControlsBuf buf(whole.rdbuf());
      std::ostream(&buf) << c.in;
    }
    {
      VisibleControlsBuf buf(bytewise.rdbuf());
      std::ostream os(&buf);
      for (char ch : c.in) os.put(ch);
    }
    EXPECT_EQ(whole.str(), c.want) << c.in;
    EXPECT_EQ(bytewise.str(), c.want) << c.in;
  }
}

// Writes through the buffer keep their place among writes made to the target directly.
TEST(VisibleControls, WritesThroughAtOnce) {
  std::ostringstream target;
  VisibleControlsBuf buf(target.rdbuf());
  std::ostream shown(&buf);
  shown << "help \x1b";
  target << "[raw \x1b]";
  shown << "\n";
  EXPECT_EQ(target.str(), "help \\x1b[raw \x1b]\n");

  // A flush between a C2 lead byte and its continuation still keeps the control from the terminal.
  std::ostringstream split;
  VisibleControlsBuf split_buf(split.rdbuf());
  std::ostream os(&split_buf);
  os << "\xc2" << std::flush
     << "\x9b"
        "2J";
  EXPECT_EQ(split.str(), "\xc2\\x9b2J");
}

}  // namespace
}  // namespace zorv::text
