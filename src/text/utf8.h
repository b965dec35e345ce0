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

// True when `s` is entirely valid UTF-8.
bool ValidUTF8(std::string_view s);

}  // namespace zorv::text
