#include "json/writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/memory.h"
#include "json/reader.h"
#include "json/swar.h"
#include "json/tape.h"
#include "text/utf8.h"

namespace zorv::json {

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// How the string writer treats each byte.
enum ByteClass : unsigned char { kPlain, kEscape, kHtml, kNonAscii };
struct ByteClasses {
  ByteClass c[256];
  constexpr ByteClasses() : c() {
    for (int b = 0; b < 256; ++b) {
      c[b] = b < 0x20 || b == '"' || b == '\\'  ? kEscape
             : b == '<' || b == '>' || b == '&' ? kHtml
             : b >= 0x80                        ? kNonAscii
                                                : kPlain;
    }
  }
};
constexpr ByteClasses kClasses;

// `valid` promises that `s` is valid UTF-8 (every string of a Document is): then only U+2028
// and U+2029 among non-ASCII characters need a look, and the rest is copied as it is.
// `padded` promises that block::kSize bytes may be read past the end of `s`, so that short strings and
// the tails of long ones go a word at a time too.
template <bool valid>
void AppendQuotedImpl(detail::OutBuf& out, std::string_view s, bool escape_html, bool padded) {
  static const char kHex[] = "0123456789abcdef";
  // In valid text 0xE2 only starts a three-byte sequence, among them U+2028 and U+2029.
  static constexpr unsigned char kLineSeparatorLead = 0xE2;
  out.Put('"');
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    // Plain bytes are copied a word at a time; the lowest flagged byte of a word is exact, so
    // it says where the first byte that needs attention is.
    char* dst = out.Room(static_cast<std::size_t>(end - p) + block::kSize);
    char* d = dst;
    bool stopped = false;
    while (end - p >= block::kSize || (padded && p < end)) {
      unsigned stop = block::WriterStops<valid>(p);
      std::size_t n = end - p >= block::kSize ? block::kSize : static_cast<std::size_t>(end - p);
      if (n < block::kSize) stop &= (1u << n) - 1;
      std::memcpy(d, p, block::kSize);
      if (stop) {
        int k = std::countr_zero(stop);
        p += k;
        d += k;
        stopped = true;
        break;
      }
      p += n;
      d += n;
    }
    if (!stopped) {
      while (p < end && kClasses.c[static_cast<unsigned char>(*p)] == kPlain) *d++ = *p++;
    }
    out.Commit(d - dst);
    if (p == end) break;
    auto c = static_cast<unsigned char>(*p);
    switch (kClasses.c[c]) {
      case kHtml:
        if (!escape_html) {
          out.Put(static_cast<char>(c));
          ++p;
          continue;
        }
        [[fallthrough]];
      case kEscape:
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
        ++p;
        continue;
      default: {
        int n = valid ? (c == kLineSeparatorLead ? 3 : 1) : text::SequenceLength(p, end);
        if (n == 0) {
          out.Put("\\ufffd");
          ++p;
        } else if (n == 3 && c == kLineSeparatorLead && static_cast<unsigned char>(p[1]) == 0x80 &&
                   (static_cast<unsigned char>(p[2]) & 0xFE) == 0xA8) {
          // U+2028 and U+2029 end lines in JavaScript.
          out.Put(p[2] == '\xA8' ? "\\u2028" : "\\u2029");
          p += 3;
        } else {
          char* d = out.Room(4);
          for (int k = 0; k < n; ++k) d[k] = p[k];
          out.Commit(n);
          p += n;
        }
      }
    }
  }
  out.Put('"');
}

void AppendQuoted(detail::OutBuf& out, std::string_view s, bool escape_html) {
  AppendQuotedImpl<false>(out, s, escape_html, false);
}

// Go's float form of a finite `v` into `buf` (32 bytes); returns the length.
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

}  // namespace

std::string FormatNumber(double v) {
  char buf[32];
  return std::string(buf, FormatNumberTo(buf, v));
}

Writer::Writer(WriteOptions options) : options_(options) {}

Writer::Writer(WriteOptions options, Sink sink) : options_(options), sink_(std::move(sink)) {}

void detail::OutBuf::Grow(std::size_t n) {
  // Zero-filled by resize in modest steps, so that only what is about to be written is touched.
  s_.resize(used_ + std::max<std::size_t>(n, 64 * 1024));
}

void detail::OutBuf::Reserve(std::size_t n) {
  s_.reserve(n);
  if (s_.capacity() >= 2 * kMapThreshold) AdviseHuge(s_.data(), s_.capacity());
}

void Writer::Flush() {
  if (sink_ && out_.size() >= kFlushSize) {
    sink_(out_.view());
    out_.Clear();
  }
}

void Writer::NewLine(std::size_t depth) {
  char* p = out_.Room(1 + 2 * depth);
  *p = '\n';
  std::memset(p + 1, ' ', 2 * depth);
  out_.Commit(1 + 2 * depth);
}

void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_.Put(',');
  empty_.back() = false;
  if (options_.indent) NewLine(empty_.size());
}

Writer& Writer::Open(char bracket) {
  BeforeValue();
  out_.Put(bracket);
  empty_.push_back(true);
  return *this;
}

Writer& Writer::Close(char bracket) {
  bool empty = empty_.back();
  empty_.pop_back();
  if (!empty && options_.indent) NewLine(empty_.size());
  out_.Put(bracket);
  Flush();
  return *this;
}

Writer& Writer::BeginObject() { return Open('{'); }
Writer& Writer::BeginArray() { return Open('['); }
Writer& Writer::EndObject() { return Close('}'); }
Writer& Writer::EndArray() { return Close(']'); }

Writer& Writer::Key(std::string_view key) {
  BeforeValue();
  AppendQuoted(out_, key, options_.escape_html);
  out_.Put(options_.indent ? ": " : ":");
  after_key_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s, options_.escape_html);
  Flush();
  return *this;
}

Writer& Writer::Int(std::int64_t v) {
  BeforeValue();
  char buf[24];
  out_.Put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
  return *this;
}

Writer& Writer::Number(double v) {
  BeforeValue();
  if (!std::isfinite(v)) {
    if (!error_)
      error_ = Error(std::isnan(v) ? "json: unsupported value: NaN"
                     : v > 0       ? "json: unsupported value: +Inf"
                                   : "json: unsupported value: -Inf");
    return *this;
  }
  out_.Commit(FormatNumberTo(out_.Room(32), v));
  return *this;
}

Writer& Writer::Bool(bool v) {
  BeforeValue();
  out_.Put(v ? "true" : "false");
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_.Put("null");
  return *this;
}

Writer& Writer::Raw(std::string_view json) {
  BeforeValue();
  out_.Put(json);
  Flush();
  return *this;
}

namespace {

// Byte order of two keys: negative, zero or positive. Keys are short: a byte loop beats a call
// to memcmp.
int CompareKeys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Objects with at most this many members are sorted by insertion.
constexpr std::size_t kInsertionSortMax = 16;

}  // namespace

// Writes a Document's value without recursion: nesting is bounded only by memory.
class GenericWriter {
 public:
  GenericWriter(Writer& w, const detail::Tape& t) : w_(w), t_(t), out_(w.out_), base_(w.empty_.size()) {}

  void Run(std::size_t root) {
    Start(root);
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.pos == f.end) {
        bool object = f.object;
        if (object) members_.resize(f.begin);
        frames_.pop_back();
        if (w_.options_.indent) w_.NewLine(base_ + frames_.size());
        out_.Put(object ? '}' : ']');
        continue;
      }
      if (!f.first) out_.Put(',');
      f.first = false;
      if (w_.options_.indent) w_.NewLine(base_ + frames_.size());
      std::size_t index;
      if (f.object) {
        QuoteKey(members_[f.pos]);
        out_.Put(w_.options_.indent ? ": " : ":");
        index = members_[f.pos].second;
        ++f.pos;
      } else {
        index = f.pos;
        f.pos = t_.Next(f.pos);
      }
      Start(index);  // may add a frame: f is not used after this
      w_.Flush();
    }
  }

 private:
  struct Frame {
    bool object;
    bool first;
    std::size_t pos, end;  // array: word indices; object: indices into members_
    std::size_t begin;     // object: where its members start in members_
  };

  // Strings of a Document are valid UTF-8; the arena keeps readable bytes after each.
  void Quote(std::string_view s) {
    bool padded = !t_.InSource(s) || s.data() + s.size() + block::kSize <= t_.source.data() + t_.source.size();
    AppendQuotedImpl<true>(out_, s, w_.options_.escape_html, padded);
  }

  // A string the reader found to need no escape: copied between quotes.
  void QuotePlain(std::string_view s) {
    char* d = out_.Room(s.size() + 2);
    d[0] = '"';
    std::memcpy(d + 1, s.data(), s.size());
    d[s.size() + 1] = '"';
    out_.Commit(s.size() + 2);
  }

  // A member's key: its word comes just before the value's.
  void QuoteKey(const std::pair<std::string_view, std::size_t>& member) {
    if (detail::IsPlainString(t_.words[member.second - 1])) {
      QuotePlain(member.first);
    } else {
      Quote(member.first);
    }
  }

  void Start(std::size_t i) {
    std::uint64_t w = t_.words[i];
    if (!detail::IsBoxed(w)) {
      out_.Commit(FormatNumberTo(out_.Room(32), detail::NumberOf(w)));
      return;
    }
    switch (detail::TagOf(w)) {
      case detail::kTagNull: out_.Put("null"); return;
      case detail::kTagFalse: out_.Put("false"); return;
      case detail::kTagTrue: out_.Put("true"); return;
      case detail::kTagSourceString:
        if (detail::IsPlainString(w)) {
          QuotePlain(t_.String(w));
          return;
        }
        Quote(t_.String(w));
        return;
      case detail::kTagArenaString:
      case detail::kTagSpanString: Quote(t_.String(w)); return;
      case detail::kTagArray: {
        std::size_t end = detail::PayloadOf(w);
        if (end == i + 1) {
          out_.Put("[]");
          return;
        }
        out_.Put('[');
        frames_.push_back(Frame{false, true, i + 1, end, 0});
        return;
      }
      default: {
        std::size_t end = detail::PayloadOf(w);
        if (end == i + 1) {
          out_.Put("{}");
          return;
        }
        out_.Put('{');
        std::size_t begin = members_.size();
        for (std::size_t k = i + 1; k < end; k = t_.Next(k + 1)) members_.emplace_back(t_.String(t_.words[k]), k + 1);
        // Sorted by key bytes; among equal keys the last in the text wins, as in a Go map.
        auto first = members_.begin() + begin;
        bool equal_keys = false;
        if (members_.size() - begin <= kInsertionSortMax) {
          // The few members of a typical object: an insertion sort, which also learns whether
          // two keys are equal (every pair that ends up side by side has been compared).
          for (auto it = first + 1; it != members_.end(); ++it) {
            const auto m = *it;
            auto hole = it;
            for (; hole != first; --hole) {
              const int c = CompareKeys(hole[-1].first, m.first);
              equal_keys |= c == 0;
              if (c <= 0) break;  // equal keys keep the text's order
              *hole = hole[-1];
            }
            *hole = m;
          }
        } else {
          std::sort(first, members_.end(), [](const auto& a, const auto& b) {
            const int c = CompareKeys(a.first, b.first);
            return c != 0 ? c < 0 : a.second < b.second;
          });
          equal_keys = true;
        }
        std::size_t kept = members_.size();
        if (equal_keys) {
          kept = begin;
          for (std::size_t j = begin; j < members_.size(); ++j) {
            if (j + 1 < members_.size() && members_[j + 1].first == members_[j].first) continue;
            members_[kept++] = members_[j];
          }
          members_.resize(kept);
        }
        frames_.push_back(Frame{true, true, begin, kept, begin});
      }
    }
  }

  Writer& w_;
  const detail::Tape& t_;
  detail::OutBuf& out_;
  std::size_t base_;
  std::vector<Frame> frames_;
  std::vector<std::pair<std::string_view, std::size_t>> members_;
};

Writer& Writer::Write(const Value& v) {
  BeforeValue();
  GenericWriter(*this, *v.tape_).Run(v.index_);
  Flush();
  return *this;
}

Result<std::string> Writer::Finish() {
  if (error_) return *error_;
  if (sink_) {
    if (out_.size() > 0) sink_(out_.view());
    out_.Clear();
    return std::string();
  }
  return out_.Take();
}

Result<std::string> Write(const Value& v, WriteOptions options) {
  Writer w(options);
  w.Write(v);
  return w.Finish();
}

std::string PrettyPrintOrRaw(std::string_view text) {
  Result<Document> doc = ParseView(text);
  if (!doc.ok()) return std::string(text);
  Writer w(WriteOptions{.indent = true, .escape_html = true});
  // Untouched capacity costs address space, not memory; the indented text rarely needs more.
  w.out_.Reserve(2 * text.size() + 64);
  w.Write(doc->root());
  Result<std::string> out = w.Finish();
  return out.ok() ? std::move(out).value() : std::string(text);
}

void PrettyPrintOrRaw(std::string_view text, const Sink& sink) {
  Result<Document> doc = ParseView(text);
  if (!doc.ok()) {
    sink(text);
    return;
  }
  Writer w(WriteOptions{.indent = true, .escape_html = true}, sink);
  w.Write(doc->root());
  (void)w.Finish();
}

}  // namespace zorv::json
