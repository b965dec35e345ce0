// Output meant for a terminal. Text that comes from peers (server names and descriptions, tool and
// property names, error messages) can hold control characters that a terminal obeys rather than
// shows: screen clears, cursor moves, clipboard writes (OSC 52), a carriage return that overwrites
// the line. Written through this buffer, they are shown instead.
#pragma once

#include <streambuf>
#include <string>

namespace zorv::text {

// A stream buffer that writes everything to `target` as it is, except control characters, which
// it writes as Go's %q writes them (without the quotes): C0 controls other than tab and line feed,
// and DEL, as \a \b \f \r \v or \xNN ("\x1b"); C1 controls (U+0080 to U+009F) as \u00NN
// ("\u009b"); a byte 0x80 to 0x9F outside any UTF-8 sequence, which some terminals take for a C1
// control, as \xNN. Unbuffered: every write reaches `target` at once, so it keeps its order with
// writes made to `target` directly.
class VisibleControlsBuf : public std::streambuf {
 public:
  explicit VisibleControlsBuf(std::streambuf* target) : target_(target) {}
  ~VisibleControlsBuf() override;
  VisibleControlsBuf(const VisibleControlsBuf&) = delete;
  VisibleControlsBuf& operator=(const VisibleControlsBuf&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void Filter(unsigned char b, std::string& out);

  std::streambuf* target_;
  int continuation_ = 0;  // continuation bytes the current UTF-8 sequence still expects
  // A 0xC2 lead byte not yet written: followed by 0x80 to 0x9F it encodes a C1 control.
  bool held_c2_ = false;
  // A 0xC2 lead byte written by sync() before its continuation arrived.
  bool c2_written_ = false;
};

}  // namespace zorv::text
