#include "text/unicode.h"

#include <algorithm>

#include "text/unicode_tables.h"
#include "text/utf8.h"

namespace zorv::text {

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  const auto* end = tables::kPrint + tables::kPrintSize;
  const auto* it =
      std::upper_bound(tables::kPrint, end, r, [](char32_t v, const tables::RuneRange& range) { return v < range.lo; });
  return it != tables::kPrint && r <= (it - 1)->hi;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

char32_t ToLowerSimple(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  const auto* end = tables::kLower + tables::kLowerSize;
  const auto* it =
      std::upper_bound(tables::kLower, end, r, [](char32_t v, const tables::CaseRun& run) { return v < run.lo; });
  if (it == tables::kLower) return r;
  const tables::CaseRun& run = *(it - 1);
  if (r > run.hi || (r - run.lo) % run.stride != 0) return r;
  return static_cast<char32_t>(static_cast<int64_t>(r) + run.delta);
}

std::string ToLowerSimple(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : s) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  }
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    AppendRune(out, ToLowerSimple(d.rune));
    s.remove_prefix(d.width);
  }
  return out;
}

namespace {

// Width of the code point that ends at the end of `s`, decoded the way Go's
// utf8.DecodeLastRuneInString does: the longest valid sequence ending there, else one byte.
DecodedRune DecodeLastRune(std::string_view s) {
  std::size_t n = s.size();
  std::size_t start = n - 1;
  std::size_t lim = n >= 4 ? n - 4 : 0;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  DecodedRune d = DecodeRune(s.substr(start));
  if (start + d.width != n) return {kRuneError, 1};
  return d;
}

}  // namespace

std::string_view TrimRightSpace(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeLastRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_suffix(d.width);
  }
  return s;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_prefix(d.width);
  }
  return TrimRightSpace(s);
}

}  // namespace zorv::text
