#include "text/visible.h"

namespace zorv::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendControl(unsigned char b, std::string& out) {
  switch (b) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

void AppendC1(unsigned char continuation, std::string& out) {
  out += "\\u00";
  out += kHex[continuation >> 4];
  out += kHex[continuation & 15];
}

}  // namespace

VisibleControlsBuf::~VisibleControlsBuf() {
  if (held_c2_) target_->sputc(static_cast<char>(0xC2));
}

void VisibleControlsBuf::Filter(unsigned char b, std::string& out) {
  if (continuation_ > 0) {
    if (b >= 0x80 && b <= 0xBF) {
      --continuation_;
      if (held_c2_) {
        held_c2_ = false;
        if (b <= 0x9F) return AppendC1(b, out);
        out += static_cast<char>(0xC2);
      } else if (c2_written_) {
        c2_written_ = false;
        if (b <= 0x9F) return AppendControl(b, out);
      }
      out += static_cast<char>(b);
      return;
    }
    // The sequence broke off: what was held goes out as it came, and this byte starts afresh.
    if (held_c2_) out += static_cast<char>(0xC2);
    held_c2_ = c2_written_ = false;
    continuation_ = 0;
  }
  if (b < 0x20 ? b != '\t' && b != '\n' : b == 0x7F || (b >= 0x80 && b <= 0x9F)) return AppendControl(b, out);
  if (b == 0xC2) {
    held_c2_ = true;
    continuation_ = 1;
    return;
  }
  if (b >= 0xC3 && b <= 0xDF) continuation_ = 1;
  if (b >= 0xE0 && b <= 0xEF) continuation_ = 2;
  if (b >= 0xF0 && b <= 0xF4) continuation_ = 3;
  out += static_cast<char>(b);
}

VisibleControlsBuf::int_type VisibleControlsBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  char c = traits_type::to_char_type(ch);
  return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize VisibleControlsBuf::xsputn(const char* s, std::streamsize n) {
  std::string out;
  out.reserve(static_cast<size_t>(n));
  for (std::streamsize i = 0; i < n; ++i) Filter(static_cast<unsigned char>(s[i]), out);
  auto size = static_cast<std::streamsize>(out.size());
  return target_->sputn(out.data(), size) == size ? n : 0;
}

int VisibleControlsBuf::sync() {
  // A lead byte held back for its continuation goes out now, so nothing waits behind a flush; a
  // C1 continuation after it is then shown on its own.
  if (held_c2_) {
    held_c2_ = false;
    c2_written_ = true;
    if (target_->sputc(static_cast<char>(0xC2)) == traits_type::eof()) return -1;
  }
  return target_->pubsync();
}

}  // namespace zorv::text
