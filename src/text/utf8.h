// UTF-8 decoding and encoding with the conventions of Go's unicode/utf8: every byte that does
// not start a valid sequence (a stray continuation byte, an overlong form, a surrogate, a
// truncated sequence) decodes as U+FFFD with width 1, so no input is ever rejected and texts
// that reach users are handled the same way as by the tools whose output zorv reproduces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::text {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

// Length of the valid UTF-8 sequence at `s` (s < end): 1 for ASCII, 2 to 4 for a well-formed
// multi-byte sequence, 0 when the byte starts none (no overlong forms, no surrogates, nothing
// above U+10FFFF, nothing cut short by `end`). Inline: the JSON reader calls it per character.
inline int SequenceLength(const char* s, const char* end) {
  auto b = [&](int i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](int i) { return s + i < end && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;
    if (c == 0xED && b(1) > 0x9F) return 0;
    return 3;
  }
  if (c > 0xF4 || !cont(1) || !cont(2) || !cont(3)) return 0;
  if (c == 0xF0 && b(1) < 0x90) return 0;
  if (c == 0xF4 && b(1) > 0x8F) return 0;
  return 4;
}

struct DecodedRune {
  char32_t rune;
  std::size_t width;  // bytes consumed; 0 only for empty input
};

// The first code point of `s`; {kRuneError, 1} for an invalid byte, {kRuneError, 0} for "".
DecodedRune DecodeRune(std::string_view s);

// True for code points that may be encoded: not a surrogate and not above U+10FFFF.
bool ValidRune(char32_t r);

// Appends the UTF-8 form of `r` (U+FFFD for a rune that is not valid).
void AppendRune(std::string& out, char32_t r);

// Number of code points, counting each invalid byte as one (as Go's RuneCountInString).
std::size_t RuneCount(std::string_view s);

}  // namespace zorv::text
