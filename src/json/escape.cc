#include "json/escape.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "json/swar.h"
#include "text/utf8.h"

namespace zorv::json::detail {

void OutBuf::Grow(std::size_t n) {
  // Zero-filled by resize in modest steps, so that only what is about to be written is touched.
  s_.resize(used_ + std::max<std::size_t>(n, 64 * 1024));
}

namespace {

// An ASCII byte that a string cannot hold as it stands (kEscape, or kHtml when HTML is escaped).
void PutEscapedByte(OutBuf& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.Put("\\\""); break;
    case '\\': out.Put("\\\\"); break;
    case '\b': out.Put("\\b"); break;
    case '\f': out.Put("\\f"); break;
    case '\n': out.Put("\\n"); break;
    case '\r': out.Put("\\r"); break;
    case '\t': out.Put("\\t"); break;
    default:
      out.Put("\\u00");
      out.Put(kHex[c >> 4]);
      out.Put(kHex[c & 15]);
  }
}

// The one rule for U+2028 and U+2029 (E2 80 A8 and E2 80 A9): they end lines in JavaScript, so
// they are written as escapes. Returns the escape for the character at `p`, or "" for any other.
std::string_view LineSeparatorEscape(const char* p, const char* end) {
  if (end - p < 3 || p[0] != '\xE2' || p[1] != '\x80' || (p[2] != '\xA8' && p[2] != '\xA9')) return {};
  return p[2] == '\xA8' ? "\\u2028" : "\\u2029";
}

// Writes the non-ASCII character at `p` (p < end); returns the byte after it.
template <From from>
const char* PutNonAscii(OutBuf& out, const char* p, const char* end) {
  if (const std::string_view e = LineSeparatorEscape(p, end); !e.empty()) {
    out.Put(e);
    return p + 3;
  }
  const int n = text::SequenceLength(p, end);
  if (n == 0) {
    out.Put(from == From::kBytes ? std::string_view("\\ufffd") : std::string_view("\xEF\xBF\xBD"));
    return p + 1;
  }
  out.Put(std::string_view(p, n));
  return p + n;
}

// Past the bytes from `p` on that Escape copies as they are, copied to `out`: a block at a time
// (the lowest flagged byte of a block is exact), then byte by byte near `end`.
template <From from, bool html>
[[gnu::always_inline]] inline const char* CopyPlain(OutBuf& out, const char* p, const char* end, bool padded) {
  constexpr bool kValid = from == From::kValidBytes;
  while (end - p >= block::kSize || (padded && p < end)) {
    unsigned stop = block::WriterStops<kValid>(p);
    const std::size_t n = end - p >= block::kSize ? block::kSize : static_cast<std::size_t>(end - p);
    if (n < block::kSize) stop &= (1u << n) - 1;
    std::memcpy(out.Room(block::kSize), p, block::kSize);
    if (stop != 0) {
      const int k = std::countr_zero(stop);
      out.Commit(k);
      return p + k;
    }
    out.Commit(n);
    p += n;
  }
  // Valid text may be left mid-character by a whole block (its stops are exact only for 0xE2):
  // the rest of that character, like any non-ASCII byte but 0xE2, is copied as it is.
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (kClasses.c[c] != kPlain && !(kValid && kClasses.c[c] == kNonAscii && c != 0xE2)) break;
    out.Put(*p);
  }
  return p;
}

}  // namespace

template <From from, bool html>
const char* Escape(OutBuf& out, const char* p, const char* end, bool padded) {
  for (;;) {
    p = CopyPlain<from, html>(out, p, end, padded);
    if (p == end) return p;
    const auto c = static_cast<unsigned char>(*p);
    if (from == From::kJsonText && (c == '"' || c == '\\')) return p;
    switch (kClasses.c[c]) {
      case kHtml:
        if (!html) {
          out.Put(static_cast<char>(c));
          ++p;
          continue;
        }
        [[fallthrough]];
      case kEscape:
        PutEscapedByte(out, c);
        ++p;
        continue;
      default: p = PutNonAscii<from>(out, p, end);
    }
  }
}

template const char* Escape<From::kBytes, false>(OutBuf&, const char*, const char*, bool);
template const char* Escape<From::kValidBytes, false>(OutBuf&, const char*, const char*, bool);
template const char* Escape<From::kJsonText, true>(OutBuf&, const char*, const char*, bool);

void EscapeRune(OutBuf& out, char32_t r, bool html) {
  if (r < 0x80) {
    const auto c = static_cast<unsigned char>(r);
    if (kClasses.c[c] == kEscape || (html && kClasses.c[c] == kHtml)) {
      PutEscapedByte(out, c);
    } else {
      out.Put(static_cast<char>(c));
    }
    return;
  }
  std::string utf8;
  text::AppendRune(utf8, r);
  PutNonAscii<From::kValidBytes>(out, utf8.data(), utf8.data() + utf8.size());
}

std::size_t FormatNumberTo(char* buf, double v) {
  if (v == 0) {
    if (std::signbit(v)) {
      std::memcpy(buf, "-0", 2);
      return 2;
    }
    buf[0] = '0';
    return 1;
  }
  double a = std::fabs(v);
  if (a < 9007199254740992.0 && v == std::trunc(v)) {
    // Integers below 2^53 are exact, and their shortest digits are all of their digits.
    return std::to_chars(buf, buf + 32, static_cast<std::int64_t>(v)).ptr - buf;
  }
  char sci[32];
  std::size_t n = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr - sci;
  if (a < 1e-6 || a >= 1e21) {
    std::memcpy(buf, sci, n);
    // Go writes e-07 as e-7.
    if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
      buf[n - 2] = buf[n - 1];
      --n;
    }
    return n;
  }
  // Shortest digits from the scientific form, with the point placed by hand (the fixed form
  // of to_chars would print every digit of the exact binary value).
  const char* p = sci;
  char* out = buf;
  if (*p == '-') *out++ = *p++;
  char digits[20];
  int nd = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+'), sci + n, exp);
  if (exp < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exp; --i) *out++ = '0';
    std::memcpy(out, digits, nd);
    out += nd;
  } else if (exp >= nd - 1) {
    std::memcpy(out, digits, nd);
    out += nd;
    for (int i = nd - 1; i < exp; ++i) *out++ = '0';
  } else {
    std::memcpy(out, digits, exp + 1);
    out += exp + 1;
    *out++ = '.';
    std::memcpy(out, digits + exp + 1, nd - exp - 1);
    out += nd - exp - 1;
  }
  return out - buf;
}

}  // namespace zorv::json::detail
