#include "platform/utf16.h"

#include "text/utf8.h"

namespace zorv::platform {

namespace {

void AppendUtf16(std::u16string& out, char32_t r) {
  if (r >= 0x10000) {
    r -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (r >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (r & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(r));
  }
}

// True when `s` (shorter than 4 bytes) is the start of a valid sequence that lacks its end.
bool IsCutShort(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  std::size_t need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  if (s.size() >= need) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1) {
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (b(i) < lo || b(i) > hi) return false;
  }
  return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t r = s[i];
    if (r >= 0xD800 && r < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      r = 0x10000 + ((r - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (r >= 0xD800 && r < 0xE000) {
      r = text::kRuneError;
    }
    text::AppendRune(out, r);
  }
  return out;
}

std::u16string Utf8ToUtf16Stream::Convert(std::string_view piece) {
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(piece);
    piece = joined;
    pending_.clear();
  }
  std::u16string out;
  out.reserve(piece.size());
  while (!piece.empty()) {
    if (piece.size() < 4 && IsCutShort(piece)) {
      pending_ = std::string(piece);
      break;
    }
    text::DecodedRune d = text::DecodeRune(piece);
    AppendUtf16(out, d.rune);
    piece.remove_prefix(d.width);
  }
  return out;
}

std::vector<std::string> SplitCommandLine(std::string_view cmd) {
  std::vector<std::string> args;
  auto backslashes = [](std::string& b, int n) { b.append(static_cast<std::size_t>(n), '\\'); };
  while (!cmd.empty()) {
    if (cmd[0] == ' ' || cmd[0] == '\t') {
      cmd.remove_prefix(1);
      continue;
    }
    std::string arg;
    bool quoted = false;
    int slashes = 0;
    for (; !cmd.empty(); cmd.remove_prefix(1)) {
      char c = cmd[0];
      if ((c == ' ' || c == '\t') && !quoted) {
        cmd.remove_prefix(1);
        break;
      }
      if (c == '"') {
        backslashes(arg, slashes / 2);
        if (slashes % 2 == 0) {
          if (quoted && cmd.size() > 1 && cmd[1] == '"') {
            arg.push_back('"');
            cmd.remove_prefix(1);
          }
          quoted = !quoted;
        } else {
          arg.push_back('"');
        }
        slashes = 0;
        continue;
      }
      if (c == '\\') {
        ++slashes;
        continue;
      }
      backslashes(arg, slashes);
      slashes = 0;
      arg.push_back(c);
    }
    backslashes(arg, slashes);
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace zorv::platform
