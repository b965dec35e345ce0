#include "connect/wire_error.h"

#include <cstdint>
#include <optional>

#include "text/utf8.h"

namespace zorv::connect {
namespace {

constexpr int kMaxDepth = 10000;  // Go's decoder limit
constexpr std::string_view kTypeUrlPrefix = "type.googleapis.com/";

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool Document(WireError* out) {
    SkipSpace();
    bool ok = ErrorObject(out);
    SkipSpace();
    return ok && pos_ == s_.size();
  }

 private:
  enum class Slot { kString, kOther };

  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool Eat(char c) {
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool PeekNull() {
    SkipSpace();
    if (s_.substr(pos_, 4) == "null") {
      pos_ += 4;
      return true;
    }
    return false;
  }

  int Hex4() {
    if (pos_ + 4 > s_.size()) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return -1;
    }
    return v;
  }

  // A string with Go's repairs: invalid UTF-8 and lone surrogates become U+FFFD.
  bool String(std::string* out) {
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    out->clear();
    while (pos_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++pos_ >= s_.size()) return false;
        char e = s_[pos_++];
        switch (e) {
          case '"': case '\\': case '/': *out += e; break;
          case 'b': *out += '\b'; break;
          case 'f': *out += '\f'; break;
          case 'n': *out += '\n'; break;
          case 'r': *out += '\r'; break;
          case 't': *out += '\t'; break;
          case 'u': {
            int r = Hex4();
            if (r < 0) return false;
            uint32_t rune = static_cast<uint32_t>(r);
            if (rune >= 0xD800 && rune < 0xDC00) {
              size_t save = pos_;
              int low = -1;
              if (s_.substr(pos_, 2) == "\\u") {
                pos_ += 2;
                low = Hex4();
                if (low < 0) return false;
              }
              if (low >= 0xDC00 && low < 0xE000) {
                rune = 0x10000 + ((rune - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
              } else {
                rune = 0xFFFD;
                pos_ = save;
              }
            } else if (rune >= 0xDC00 && rune < 0xE000) {
              rune = 0xFFFD;
            }
            text::AppendRune(*out, rune);
            break;
          }
          default:
            return false;
        }
        continue;
      }
      if (c < 0x80) {
        *out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      size_t n = static_cast<size_t>(text::SequenceLength(s_.data() + pos_, s_.data() + s_.size()));
      if (n == 0) {
        text::AppendRune(*out, text::kRuneError);
        ++pos_;
      } else {
        out->append(s_.substr(pos_, n));
        pos_ += n;
      }
    }
    return false;
  }

  bool Number() {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size()) return false;
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    } else {
      return false;
    }
    auto digits = [&] {
      size_t d = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > d;
    };
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    return pos_ > start;
  }

  // Any value, checked and thrown away. Iterative, so that deep nesting costs no stack.
  bool Skip(int depth) {
    std::string open;  // the unclosed brackets, innermost last
    std::string ignored;
    for (;;) {
      // A value is expected here.
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      char c = s_[pos_];
      bool scalar = true;
      if (c == '"') {
        if (!String(&ignored)) return false;
      } else if (c == '{' || c == '[') {
        if (depth + static_cast<int>(open.size()) >= kMaxDepth) return false;
        ++pos_;
        open += c;
        if (Eat(c == '{' ? '}' : ']')) {
          open.pop_back();
        } else {
          scalar = false;
          if (c == '{' && !(String(&ignored) && Eat(':'))) return false;
        }
      } else if (c == 't') {
        if (!Literal("true")) return false;
      } else if (c == 'f') {
        if (!Literal("false")) return false;
      } else if (c == 'n') {
        if (!Literal("null")) return false;
      } else if (!Number()) {
        return false;
      }
      if (!scalar) continue;
      // After a value: a comma leads to the next one, or brackets close.
      for (;;) {
        if (open.empty()) return true;
        if (Eat(',')) {
          if (open.back() == '{' && !(String(&ignored) && Eat(':'))) return false;
          break;
        }
        if (!Eat(open.back() == '{' ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  // A string field: null leaves it alone; another type rejects the document (after checking it).
  bool StringField(std::string* field, bool* mismatch, int depth) {
    if (PeekNull()) return true;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == '"') return String(field);
    *mismatch = true;
    return Skip(depth);
  }

  // Calls `member(key, depth)` for each key of an object; null is an empty object.
  template <class F>
  bool Object(int depth, bool* mismatch, F member) {
    if (depth > kMaxDepth) return false;
    if (PeekNull()) return true;
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != '{') {
      *mismatch = true;
      return Skip(depth);
    }
    ++pos_;
    if (Eat('}')) return true;
    do {
      std::string key;
      if (!String(&key) || !Eat(':') || !member(key, depth + 1)) return false;
    } while (Eat(','));
    return Eat('}');
  }

  bool ErrorObject(WireError* out) {
    bool mismatch = false;
    bool ok = Object(1, &mismatch, [&](const std::string& key, int depth) {
      if (EqualFoldAscii(key, "code")) return StringField(&out->code, &mismatch, depth);
      if (EqualFoldAscii(key, "message")) return StringField(&out->message, &mismatch, depth);
      if (EqualFoldAscii(key, "details")) return Details(&out->details, &mismatch, depth);
      return Skip(depth);
    });
    return ok && !mismatch;
  }

  bool Details(std::vector<ErrorDetail>* out, bool* mismatch, int depth) {
    if (PeekNull()) {
      out->clear();
      return true;
    }
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != '[') {
      *mismatch = true;
      return Skip(depth);
    }
    ++pos_;
    out->clear();
    if (Eat(']')) return true;
    do {
      if (PeekNull()) continue;  // nothing to keep
      std::string type, value;
      bool ok = Object(depth + 1, mismatch, [&](const std::string& key, int d) {
        if (EqualFoldAscii(key, "type")) return StringField(&type, mismatch, d);
        if (EqualFoldAscii(key, "value")) return StringField(&value, mismatch, d);
        return Skip(d);
      });
      if (!ok) return false;
      ErrorDetail detail;
      detail.type = type.find('/') == std::string::npos ? std::string(kTypeUrlPrefix) + type : type;
      if (!DecodeBase64(value, &detail.value)) *mismatch = true;
      out->push_back(std::move(detail));
    } while (Eat(','));
    return Eat(']');
  }

  std::string_view s_;
  size_t pos_ = 0;
};

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool ReadWireError(std::string_view json, WireError* out) {
  *out = WireError();
  return Reader(json).Document(out);
}

bool DecodeBase64(std::string_view in, std::string* out) {
  bool padded = in.size() % 4 == 0;
  std::string clean;
  for (char c : in) {
    if (c != '\r' && c != '\n') clean += c;
  }
  size_t pad = 0;
  if (padded) {
    if (clean.size() % 4 != 0) return false;
    while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
  }
  std::string_view data(clean.data(), clean.size() - pad);
  if (data.size() % 4 == 1) return false;
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : data) {
    int v = Base64Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

}  // namespace zorv::connect
