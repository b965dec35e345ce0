// What every writer of JSON text in zorv shares (internal to src/json): the output buffer, Go's
// string escapes and Go's float form.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace zorv::json::detail {

// The text being written. The string's size runs ahead of what is written, so that appends
// are a copy and no capacity check inside std::string. Its few-instruction members are forced
// inline: left to itself the compiler keeps an out-of-line copy in the writers' hottest loops.
class OutBuf {
 public:
  [[gnu::always_inline]] char* Room(std::size_t n) {
    if (s_.size() - used_ < n) Grow(n);
    return s_.data() + used_;
  }
  [[gnu::always_inline]] void Commit(std::size_t n) { used_ += n; }
  [[gnu::always_inline]] void Put(std::string_view v) {
    std::memcpy(Room(v.size()), v.data(), v.size());
    used_ += v.size();
  }
  [[gnu::always_inline]] void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  std::size_t size() const { return used_; }
  std::string_view view() const { return std::string_view(s_.data(), used_); }
  void Clear() { used_ = 0; }
  std::string Take() {
    s_.resize(used_);
    used_ = 0;
    return std::move(s_);
  }

 private:
  void Grow(std::size_t n);
  std::string s_;
  std::size_t used_ = 0;
};

// How Escape treats each byte.
enum ByteClass : unsigned char { kPlain, kEscape, kHtml, kNonAscii };
struct ByteClasses {
  ByteClass c[256];
  constexpr ByteClasses() : c() {
    for (int b = 0; b < 256; ++b) {
      c[b] = b < 0x20 || b == '"' || b == '\\'  ? kEscape
             : b == '<' || b == '>' || b == '&' ? kHtml
             : b >= 0x80                        ? kNonAscii
                                                : kPlain;
    }
  }
};
inline constexpr ByteClasses kClasses;

// Where the characters of a string come from, for Escape.
enum class From {
  kBytes,       // any bytes: a byte that is not valid UTF-8 is written as \ufffd
  kValidBytes,  // valid UTF-8 (a Document's strings): only U+2028 and U+2029 among non-ASCII need a look
  kJsonText,    // the inside of a string in JSON text: stops at its closing quote or an escape's
                // backslash; a byte that is not valid UTF-8 is written as U+FFFD, as the reader reads it
};

// Writes the characters of a string from `p` on as Go's encoder does: \" \\ \b \f \n \r \t, other
// controls as \u00XX, U+2028 and U+2029 as \u2028 and \u2029 (they end lines in JavaScript), and
// with `html` "<", ">", "&" as \u003c, \u003e, \u0026; everything else as it is. Returns where it
// stopped: `end`, or (kJsonText) the closing quote or a backslash. `padded` promises that
// block::kSize bytes may be read past `end`, so that short strings go a block at a time too.
template <From from, bool html>
const char* Escape(OutBuf& out, const char* p, const char* end, bool padded);

// A rune that an escape in JSON text stands for, written as Escape writes it.
void EscapeRune(OutBuf& out, char32_t r, bool html);

// `s` between quotes, escaped (the builder's strings, and keys and strings of a Document).
template <From from>
void Quote(OutBuf& out, std::string_view s, bool padded) {
  out.Put('"');
  Escape<from, false>(out, s.data(), s.data() + s.size(), padded);
  out.Put('"');
}

// Go's float form of a finite `v` into `buf` (32 bytes); returns the length.
std::size_t FormatNumberTo(char* buf, double v);

}  // namespace zorv::json::detail
