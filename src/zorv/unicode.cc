/*
 * Decodes UTF-8 one code point at a time and builds lower-casing, trimming and quoting on that
 * single decoder. DecodeRune moves the caller's offset forward on every call, so the loops over a
 * string end even on malformed input. The offset must be below the string's size, because the
 * first byte is read before any bound is tested. An invalid byte comes back as U+FFFD after a
 * one-byte advance, and QuoteGo uses that advance to tell it from an encoded U+FFFD, which takes
 * three bytes.
 */
#include "zorv/unicode.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace zorv::app {

char32_t DecodeRune(std::string_view s, size_t* pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + *pos;
  size_t left = s.size() - *pos;
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    ++*pos;
    return b0;
  }
  // The bound is tested before the byte, so a sequence cut off by the end of the string fails here
  // instead of being read past the end.
  auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  char32_t c;
  size_t n;
  // C0 and C1 could start only overlong two-byte forms, so the range begins at C2 and the overlong
  // test below needs no two-byte case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    c = b0 & 0x07;
  } else {
    ++*pos;
    return 0xFFFD;
  }
  for (size_t i = 1; i < n; ++i) {
    if (!cont(i)) {
      // Only the lead byte is skipped: in E2 82 41 the E2 and then the 82 read as U+FFFD, and the
      // 'A' survives.
      ++*pos;
      return 0xFFFD;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*pos;
    return 0xFFFD;
  }
  *pos += n;
  return c;
}

void AppendRune(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {
char32_t lowerRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Created once, on the first non-ASCII rune, and kept from then on; when it cannot be created,
  // non-ASCII runes pass through unchanged.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}
}  // namespace

std::string LowerSimple(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) AppendRune(out, lowerRune(DecodeRune(s, &i)));
  return out;
}

std::string_view TrimUnicodeSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t next = start;
    if (!isSpace(DecodeRune(s, &next))) break;
    start = next;
  }
  s.remove_prefix(start);
  // Walk forward remembering where the last non-space ends; UTF-8 cannot be decoded backwards
  // reliably when it holds invalid bytes.
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    bool space = isSpace(DecodeRune(s, &i));
    // i already points past the rune just read, so "a b  " ends with end at 3.
    if (!space) end = i;
  }
  return s.substr(0, end);
}

std::string QuoteGo(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    char32_t c = DecodeRune(s, &i);
    if (c == 0xFFFD && i - at == 1) {  // an invalid byte, not an encoded U+FFFD
      unsigned char b = static_cast<unsigned char>(s[at]);
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if ((c >= 0x80 && c < 0xA0) || c == 0xAD) {
      out += "\\u00";
      out += hex[(c >> 4) & 15];
      out += hex[c & 15];
    } else {
      AppendRune(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace zorv::app
