// The UTF-8 check shared by the reader and the writer (internal to src/json).
#pragma once

namespace zorv::json {

// Length of the valid UTF-8 sequence at `s` (which holds a byte >= 0x80), or 0 when the byte
// starts none: Go's utf8.DecodeRune rules (no overlong forms, no surrogates, nothing above
// U+10FFFF).
inline int Utf8SequenceLength(const char* s, const char* end) {
  auto b = [&](int i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](int i) { return s + i < end && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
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

}  // namespace zorv::json
