#include "text/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zorv::text {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> map{};
  map.fill(kInvalid);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    map[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return map;
}();

Error Corrupt(std::size_t offset) { return Error("illegal base64 data at input byte " + std::to_string(offset)); }

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// Go's Decode, one quantum of up to four characters at a time (decodeQuantum), so that every
// error names the byte Go names. `out` may be null.
Status Decode(std::string_view src, Base64Padding padding, std::string* out) {
  const bool padded = padding == Base64Padding::kPadded;
  std::size_t si = 0;
  while (si < src.size()) {
    std::uint8_t digits[4] = {};
    int count = 4;            // characters in this quantum
    std::size_t garbage = 0;  // where input after a padded quantum begins, if any
    for (int j = 0; j < 4; ++j) {
      if (si == src.size()) {
        if (j == 0) return Status::Ok();  // only line breaks were left
        // Where the quantum began, counting back its characters but not its line breaks.
        if (j == 1 || padded) return Corrupt(si - j);
        count = j;
        break;
      }
      char in = src[si++];
      std::uint8_t v = kDecode[static_cast<unsigned char>(in)];
      if (v != kInvalid) {
        digits[j] = v;
        continue;
      }
      if (IsLineBreak(in)) {
        --j;
        continue;
      }
      if (!padded || in != '=' || j < 2) return Corrupt(si - 1);
      if (j == 2) {  // a second "=" must follow, line breaks aside
        while (si < src.size() && IsLineBreak(src[si])) ++si;
        if (si == src.size()) return Corrupt(src.size());
        if (src[si] != '=') return Corrupt(si - 1);
        ++si;
      }
      while (si < src.size() && IsLineBreak(src[si])) ++si;
      if (si < src.size()) garbage = si;
      count = j;
      break;
    }
    if (out != nullptr) {
      std::uint32_t bits =
          std::uint32_t{digits[0]} << 18 | std::uint32_t{digits[1]} << 12 | std::uint32_t{digits[2]} << 6 | digits[3];
      for (int k = 0; k < count - 1; ++k) *out += static_cast<char>(bits >> (16 - 8 * k) & 0xFF);
    }
    if (garbage != 0) return Corrupt(garbage);
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> DecodeBase64(std::string_view in, Base64Padding padding) {
  std::string out;
  out.reserve(in.size() / 4 * 3 + 2);
  if (Status st = Decode(in, padding, &out); !st.ok()) return st.error();
  return out;
}

Status CheckBase64(std::string_view in, Base64Padding padding) { return Decode(in, padding, nullptr); }

std::string EncodeBase64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::size_t n = std::min<std::size_t>(3, in.size() - i);
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < n; ++k) bits |= std::uint32_t{static_cast<unsigned char>(in[i + k])} << (16 - 8 * k);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[bits >> (18 - 6 * k) & 0x3F] : '=';
  }
  return out;
}

}  // namespace zorv::text
