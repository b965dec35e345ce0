#include "json/writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>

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

// Writes an ASCII byte that a string cannot hold as it stands (kEscape, or kHtml when HTML is
// escaped) the way Go's encoder writes it.
void PutEscaped(detail::OutBuf& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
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
}

// `valid` promises that `s` is valid UTF-8 (every string of a Document is): then only U+2028
// and U+2029 among non-ASCII characters need a look, and the rest is copied as it is.
// `padded` promises that block::kSize bytes may be read past the end of `s`, so that short strings and
// the tails of long ones go a word at a time too.
template <bool valid>
void AppendQuotedImpl(detail::OutBuf& out, std::string_view s, bool escape_html, bool padded) {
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
        PutEscaped(out, c);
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

// Sorts an object's members, the elements of `v` from `begin` on, by key bytes, equal keys in the
// text's order, then keeps only the last of equal keys, as a Go map does. `key` and `place` read
// an element's key and its position in the text. The few members of a typical object take an
// insertion sort, which also learns whether two keys are equal (every pair that ends up side by
// side has been compared).
template <class T, class Key, class Place>
void SortLastWins(std::vector<T>& v, std::size_t begin, Key key, Place place) {
  if (v.size() - begin < 2) return;
  const auto first = v.begin() + static_cast<std::ptrdiff_t>(begin);
  bool equal_keys = false;
  if (v.size() - begin <= kInsertionSortMax) {
    for (auto it = first + 1; it != v.end(); ++it) {
      const T m = *it;
      auto hole = it;
      for (; hole != first; --hole) {
        const int c = CompareKeys(key(hole[-1]), key(m));
        equal_keys |= c == 0;
        if (c <= 0) break;  // equal keys keep the text's order
        *hole = hole[-1];
      }
      *hole = m;
    }
  } else {
    std::sort(first, v.end(), [&](const T& a, const T& b) {
      const int c = CompareKeys(key(a), key(b));
      return c != 0 ? c < 0 : place(a) < place(b);
    });
    equal_keys = true;
  }
  if (!equal_keys) return;
  std::size_t kept = begin;
  for (std::size_t j = begin; j < v.size(); ++j) {
    if (j + 1 < v.size() && key(v[j + 1]) == key(v[j])) continue;
    v[kept++] = v[j];
  }
  v.resize(kept);
}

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
        SortLastWins(
            members_, begin, [](const auto& m) { return m.first; }, [](const auto& m) { return m.second; });
        const std::size_t kept = members_.size();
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

namespace {

// Writes a checked text indented, as GenericWriter writes the Document read from it: the same
// walk, with the text itself in place of the tape. Strings are turned from their JSON form in the
// text into the writer's in one go, numbers keep their digits where those are the shortest form,
// and an object's members are found, sorted and then written from where they stand.
template <bool kSpaced>
class TextPrinter {
 public:
  TextPrinter(std::string_view text, const detail::CheckedText& checked, detail::OutBuf& out, const Sink& sink)
      : b_(text.data()),
        n_(text.size()),
        containers_(checked.containers),
        string_stops_(checked.string_stops),
        one_word_(detail::OneWordContainers(text.size())),
        out_(out),
        sink_(sink) {}

  void Run() {
    std::size_t p = 0;
    while (b_[p] == ' ' || b_[p] == '\n' || b_[p] == '\r' || b_[p] == '\t') ++p;
    if (b_[p] == '[' || b_[p] == '{') {
      Open(p, 0);
    } else {
      Scalar(p);
    }
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      std::size_t at, ordinal = 0;
      if (f.object) {
        if (f.pos == f.end) {
          members_.resize(f.begin);
          order_.resize(f.sorted_begin);
          frames_.pop_back();
          NewLine(frames_.size());
          out_.Put('}');
          continue;
        }
        if (f.shape != nullptr) {
          // Members of a known shape: ",", the line's start, the key and ": " in one copy (the
          // first member's without the comma), then plain values straight after, member after
          // member until one needs more.
          const Shape& shape = *f.shape;
          const Member* m;
          do {
            const std::size_t k = f.pos++ - f.sorted_begin;
            m = &members_[f.begin + shape.order[k]];
            const std::size_t from = k == 0 ? 1 : shape.prefix_ends[k - 1];
            const std::size_t n = shape.prefix_ends[k] - from;
            char* d = out_.Room(n + block::kSize);
            for (std::size_t j = 0; j < n; j += block::kSize)
              std::memcpy(d + j, shape.prefixes.data() + from + j, block::kSize);
            out_.Commit(n);
            if (!m->value_plain) break;
            Copy(m->value_at, m->value_end);
          } while (f.pos != f.end);
          f.first = false;
          Flush();
          if (m->value_plain) continue;
          at = m->value_at;
          ordinal = m->ordinal;
          if (b_[at] == '[' || b_[at] == '{') {
            Open(at, ordinal);  // may add a frame: f is not used after this
          } else {
            Scalar(at);
          }
          continue;
        }
        const Member& m = members_[order_[f.pos++].member];
        {
          if (!f.first) out_.Put(',');
          NewLine(frames_.size());
          if (m.key_plain) {
            Copy(m.key_at, m.key_end);
          } else {
            String(m.key_at);
          }
          out_.Put(": ");
        }
        f.first = false;
        at = m.value_at;
        ordinal = m.ordinal;
        if (m.value_plain) {
          Copy(at, m.value_end);
          Flush();
          continue;
        }
      } else {
        std::size_t q = SkipSpace(f.pos);
        if (b_[q] == ',') q = SkipSpace(q + 1);
        if (b_[q] == ']') {
          frames_.pop_back();
          NewLine(frames_.size());
          out_.Put(']');
          continue;
        }
        if (!f.first) out_.Put(',');
        f.first = false;
        NewLine(frames_.size());
        at = q;
        if (const std::size_t empty_end = EmptyEnd(q); empty_end != 0) {
          out_.Put(b_[q] == '[' ? "[]" : "{}");
          f.pos = empty_end;
          Flush();
          continue;
        }
        if (b_[q] == '[' || b_[q] == '{') {
          ordinal = f.ordinal;
          f.pos = End(ordinal);
          f.ordinal = Next(ordinal);
        } else {
          f.pos = Scalar(q);
          Flush();
          continue;
        }
      }
      if (b_[at] == '[' || b_[at] == '{') {
        Open(at, ordinal);  // may add a frame: f is not used after this
      } else {
        Scalar(at);
      }
      Flush();
    }
  }

 private:
  struct Member {
    std::string_view key;  // decoded, for sorting
    std::size_t key_at;    // the key's opening quote
    std::size_t key_end;   // just past its closing quote
    std::size_t value_at;
    std::size_t value_end;
    std::size_t ordinal;  // of the value, when it is an array or object
    bool key_plain;       // written as it stands in the text (so is the value, when value_plain)
    bool value_plain;
  };
  struct Shape;
  struct Frame {
    bool object;
    bool first;
    std::size_t pos;           // array: where to look for the next element; object: index into order_
    std::size_t end;           // object: end of its members in order_ (or of its shape's order)
    std::size_t ordinal;       // array: number of the next container among its elements
    std::size_t begin;         // object: where its members start in members_
    std::size_t sorted_begin;  // object: and in order_
    // object: when its members have this shape, they are written in its order with its
    // prefixes, and order_ holds nothing for it
    const Shape* shape;
  };

  // Just past the closing bracket when `p` opens an empty array or object (which the check does
  // not record), else 0.
  std::size_t EmptyEnd(std::size_t p) const {
    if (b_[p] != '[' && b_[p] != '{') return 0;
    const std::size_t q = SkipSpace(p + 1);
    return b_[q] == (b_[p] == '[' ? ']' : '}') ? q + 1 : 0;
  }

  // Where the recorded container numbered `ordinal` ends, and the number of the next one after it.
  std::size_t End(std::size_t ordinal) const {
    return one_word_ ? static_cast<std::size_t>(containers_[ordinal] & UINT32_MAX) : containers_[2 * ordinal];
  }
  std::size_t Next(std::size_t ordinal) const {
    return one_word_ ? static_cast<std::size_t>(containers_[ordinal] >> 32) : containers_[2 * ordinal + 1];
  }

  std::size_t SkipSpace(std::size_t p) const {
    if constexpr (!kSpaced) return p;
    // Compact text mostly has none: one test says so.
    while (p < n_ && static_cast<unsigned char>(b_[p]) <= ' ' &&
           (b_[p] == ' ' || b_[p] == '\n' || b_[p] == '\r' || b_[p] == '\t'))
      ++p;
    return p;
  }

  void NewLine(std::size_t depth) {
    static constexpr char kSpaces[] = "                                                                ";
    constexpr std::size_t kFew = sizeof kSpaces - 1;
    const std::size_t n = 2 * depth;
    char* p = out_.Room(1 + n + kFew);
    *p = '\n';
    // Fixed sizes: no call, and the excess is overwritten.
    if (n <= block::kSize) {
      std::memcpy(p + 1, kSpaces, block::kSize);
    } else if (n <= kFew) {
      std::memcpy(p + 1, kSpaces, kFew);
    } else {
      std::memset(p + 1, ' ', n);
    }
    out_.Commit(1 + n);
  }

  void Flush() {
    if (sink_ && out_.size() >= kFlushSize) {
      sink_(out_.view());
      out_.Clear();
    }
  }

  // Writes the array or object at `p`, numbered `ordinal`: its opening (and a frame for the rest),
  // or [] or {} when it is empty.
  void Open(std::size_t p, std::size_t ordinal) {
    const bool object = b_[p] == '{';
    std::size_t q = SkipSpace(p + 1);
    if (b_[q] == (object ? '}' : ']')) {
      out_.Put(object ? "{}" : "[]");
      return;
    }
    if (!object) {
      out_.Put('[');
      frames_.Push(false, q, 0, ordinal + 1, 0, 0, nullptr);
      return;
    }
    const std::size_t begin = members_.size(), sorted_begin = order_.size();
    std::size_t next = ordinal + 1;
    // Records of a list mostly repeat the keys of the one before at the same depth: a key whose
    // bytes are those of the shape's key in the same place is known without a look inside it, and
    // when all are, so is their order.
    Shape* shape = frames_.size() < kShapeDepths ? &shapes_[frames_.size()] : nullptr;
    bool same_shape = shape != nullptr;
    for (;;) {
      // Filled in place: a member built aside and then copied is read back before its stores
      // have landed.
      const std::size_t k = members_.size() - begin;
      Member& m = members_.emplace_back();
      m.key_at = q;
      if (same_shape && k < shape->keys.size() && SameBytes(q, shape->keys[k])) {
        const Member& known = shape->keys[k];
        m.key = known.key;
        m.key_plain = known.key_plain;
        q += known.key_end - known.key_at;
      } else {
        same_shape = false;
        q = Key(q, m.key, m.key_plain);
      }
      m.key_end = q;
      q = SkipSpace(SkipSpace(q) + 1);  // past the colon
      m.value_at = q;
      m.ordinal = 0;
      m.value_plain = false;
      if (const std::size_t empty_end = EmptyEnd(q); empty_end != 0) {
        q = empty_end;  // written as [] or {} without a record
        m.value_end = q;
      } else if (b_[q] == '[' || b_[q] == '{') {
        m.ordinal = next;
        q = End(next);
        m.value_end = q;
        next = Next(next);
      } else if (b_[q] == '"') {
        q = SkipString(q, m.value_plain);
        m.value_end = q;
      } else if (b_[q] == 't' || b_[q] == 'f' || b_[q] == 'n') {
        q += b_[q] == 'f' ? 5 : 4;
        m.value_end = q;
        m.value_plain = true;
      } else {
        // Numbers whose digits are their shortest form are copied as they stand.
        std::size_t copy_end;
        const std::size_t end = NumberForm(q, copy_end);
        m.value_plain = copy_end != 0;
        m.value_end = m.value_plain ? copy_end : end;
        q = end;
      }
      q = SkipSpace(q);
      if (b_[q] != ',') break;
      q = SkipSpace(q + 1);
    }
    if (same_shape && members_.size() - begin == shape->keys.size()) {
      if (shape->prefix_ends.empty()) Prefixes(*shape);
      out_.Put('{');
      if (!shape->prefixes.empty()) {
        // Written in the shape's order, with its prefixes.
        frames_.Push(true, sorted_begin, sorted_begin + shape->order.size(), 0, begin, sorted_begin, shape);
        return;
      }
      for (const std::size_t j : shape->order) order_.push_back(Sorted{members_[begin + j].key, begin + j});
      frames_.Push(true, sorted_begin, order_.size(), 0, begin, sorted_begin, nullptr);
      return;
    }
    for (std::size_t j = begin; j < members_.size(); ++j) order_.push_back(Sorted{members_[j].key, j});
    SortLastWins(
        order_, sorted_begin, [](const Sorted& m) { return m.key; }, [](const Sorted& m) { return m.member; });
    const std::size_t kept = order_.size();
    if (shape != nullptr) {
      if (members_.size() - begin <= kShapeMembers) {
        shape->keys.assign(members_.begin() + begin, members_.end());
        shape->order.clear();
        shape->prefixes.clear();
        shape->prefix_ends.clear();
        for (std::size_t j = sorted_begin; j < kept; ++j) shape->order.push_back(order_[j].member - begin);
      } else {
        shape->keys.clear();
      }
    }
    out_.Put('{');
    frames_.Push(true, sorted_begin, kept, 0, begin, sorted_begin, nullptr);
  }

  // What is written before each member of an object of `shape` at this depth, in the order they
  // are written: ",", a new line and its indent, the key and ": ". Only for keys that are written
  // as they stand; otherwise the shape has none (and the prefix ends record that it was tried).
  void Prefixes(Shape& shape) const {
    const std::size_t indent = 2 * (frames_.size() + 1);
    for (const std::size_t j : shape.order) {
      const Member& key = shape.keys[j];
      if (!key.key_plain) {
        shape.prefixes.clear();
        break;
      }
      shape.prefixes += ",\n";
      shape.prefixes.append(indent, ' ');
      shape.prefixes.append(b_ + key.key_at, key.key_end - key.key_at);
      shape.prefixes += ": ";
      shape.prefix_ends.push_back(shape.prefixes.size());
    }
    if (shape.prefixes.empty()) {
      shape.prefix_ends.assign(1, 0);
    } else {
      shape.prefixes.append(block::kSize, ' ');  // so that each is copied a block at a time
    }
  }

  // Whether the text at `p` starts with the bytes of `known`'s key, quotes included.
  bool SameBytes(std::size_t p, const Member& known) const {
    const std::size_t n = known.key_end - known.key_at;
    if (n < block::kSize && n_ - p >= block::kSize && n_ - known.key_at >= block::kSize) {
      return (block::Differences(b_ + p, b_ + known.key_at) & ((1u << n) - 1)) == 0;
    }
    return n_ - p >= n && std::memcmp(b_ + p, b_ + known.key_at, n) == 0;
  }

  // The decoded key whose opening quote is at `p`, and whether the writer writes it as it
  // stands; returns where the key ends.
  std::size_t Key(std::size_t p, std::string_view& key, bool& plain) {
    std::size_t s = p + 1;
    plain = true;
    for (;;) {
      s = WriterStop(s);
      const auto c = static_cast<unsigned char>(b_[s]);
      if (c == '"') {
        key = std::string_view(b_ + p + 1, s - p - 1);
        return s + 1;
      }
      plain = false;
      if (c == '<' || c == '>' || c == '&') {
        ++s;
        continue;
      }
      int n = c >= 0x80 ? text::SequenceLength(b_ + s, b_ + n_) : 0;
      if (n == 0) break;  // an escape or a byte that is not valid UTF-8
      s += n;
    }
    // Decoded by the reader itself, so that keys compare as in the Document.
    const std::size_t end = SkipScalar(p);
    Result<Document> doc = ParseView(std::string_view(b_ + p, end - p));
    keys_.emplace_back(doc.ok() ? doc->root().as_string() : std::string_view());
    key = keys_.back();
    return end;
  }

  // The first byte from `s` on that the writer does not copy as it is (inside a string).
  std::size_t WriterStop(std::size_t s) const {
    for (; n_ - s >= block::kSize; s += block::kSize) {
      if (const unsigned stop = block::WriterStops<false>(b_ + s); stop != 0) return s + std::countr_zero(stop);
    }
    while (s < n_ && kClasses.c[static_cast<unsigned char>(b_[s])] == kPlain) ++s;
    return s;
  }

  // Past the string at `p`, and whether the writer writes it as it stands: escapes that String
  // copies (\" \\ \b \f \n \r \t) do not stop that.
  std::size_t SkipString(std::size_t p, bool& plain) const {
    // The first stop after the opening quote: the closing quote (escaped quotes have no bit), or
    // the first byte that is rewritten.
    std::size_t k = (p + 1) / 64;
    std::uint64_t w = string_stops_[k] & (~std::uint64_t{0} << ((p + 1) % 64));
    while (w == 0) w = string_stops_[++k];
    const std::size_t stop = k * 64 + std::countr_zero(w);
    plain = b_[stop] == '"';
    return plain ? stop + 1 : StringEnd(stop);
  }

  // Writes the text from `from` to `to` as it stands.
  void Copy(std::size_t from, std::size_t to) {
    const std::size_t n = to - from;
    char* d = out_.Room(n + block::kSize);
    if (n_ - from >= n + block::kSize) {
      for (std::size_t j = 0; j < n; j += block::kSize) std::memcpy(d + j, b_ + from + j, block::kSize);
    } else {
      std::memcpy(d, b_ + from, n);
    }
    out_.Commit(n);
  }

  // Past the closing quote of the string that `s` is inside of (not inside an escape).
  std::size_t StringEnd(std::size_t s) const {
    for (;;) {
      while (n_ - s >= block::kSize) {
        const unsigned stop = block::QuotesAndBackslashes(b_ + s);
        if (stop != 0) {
          s += std::countr_zero(stop);
          break;
        }
        s += block::kSize;
      }
      while (b_[s] != '"' && b_[s] != '\\') ++s;
      if (b_[s] == '"') return s + 1;
      s += 2;
    }
  }

  // Past the string, number or literal at `p`.
  std::size_t SkipScalar(std::size_t p) const {
    if (b_[p] == '"') return StringEnd(p + 1);
    if (b_[p] == 't' || b_[p] == 'n') return p + 4;
    if (b_[p] == 'f') return p + 5;
    while (p < n_ && (IsDigit(b_[p]) || b_[p] == '-' || b_[p] == '+' || b_[p] == '.' || b_[p] == 'e' || b_[p] == 'E'))
      ++p;
    return p;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Writes the string, number or literal at `p`; returns where it ends.
  std::size_t Scalar(std::size_t p) {
    switch (b_[p]) {
      case '"': return String(p);
      case 't': out_.Put("true"); return p + 4;
      case 'f': out_.Put("false"); return p + 5;
      case 'n': out_.Put("null"); return p + 4;
      default: return Number(p);
    }
  }

  // Writes the number at `p` in Go's float form; returns where it ends.
  std::size_t Number(std::size_t p) {
    std::size_t copy_end;
    const std::size_t end = NumberForm(p, copy_end);
    if (copy_end == 0) return General(p, end);
    Copy(p, copy_end);
    return end;
  }

  // Where the number at `p` ends, and `copy_end`: how much of it is written as it stands, or 0
  // when it must be converted (General).
  std::size_t NumberForm(std::size_t p, std::size_t& copy_end) const {
    copy_end = 0;
    const bool negative = b_[p] == '-';
    if (negative) ++p;
    const std::size_t int_begin = p;
    while (p < n_ && IsDigit(b_[p])) ++p;
    const std::size_t int_end = p;
    std::size_t frac_begin = p, frac_end = p;
    if (p < n_ && b_[p] == '.') {
      frac_begin = ++p;
      while (p < n_ && IsDigit(b_[p])) ++p;
      frac_end = p;
    }
    if (p < n_ && (b_[p] == 'e' || b_[p] == 'E')) {
      ++p;
      if (b_[p] == '+' || b_[p] == '-') ++p;
      while (p < n_ && IsDigit(b_[p])) ++p;
      return p;
    }
    // A decimal of at most 15 significant digits reads as the double whose shortest digits are
    // its own without trailing zeros, so those are written as they stand, unless the value is
    // below 1e-6 (exponent form).
    while (frac_end > frac_begin && b_[frac_end - 1] == '0') --frac_end;
    std::size_t digits;
    if (int_end - int_begin == 1 && b_[int_begin] == '0') {
      std::size_t zeros = 0;
      while (frac_begin + zeros < frac_end && b_[frac_begin + zeros] == '0') ++zeros;
      if (zeros >= 6 && frac_begin + zeros < frac_end) return p;
      digits = frac_end - frac_begin - zeros;
    } else {
      digits = int_end - int_begin + frac_end - frac_begin;
    }
    if (digits > 15) return p;
    copy_end = frac_end > frac_begin ? frac_end : int_end;  // the point stays with its digits
    return p;
  }

  // Any other number, read as the reader reads it (the text is known to be within range, so an
  // out-of-range result is an underflow, zero) and written as Writer writes a double.
  std::size_t General(std::size_t start, std::size_t end) {
    double d = 0;
    auto [ptr, ec] = std::from_chars(b_ + start, b_ + end, d);
    (void)ptr;
    if (ec != std::errc()) d = b_[start] == '-' ? -0.0 : 0.0;
    out_.Commit(FormatNumberTo(out_.Room(32), d));
    return end;
  }

  // Writes the string whose opening quote is at `p` as Writer writes its decoded value; returns
  // where it ends.
  std::size_t String(std::size_t p) {
    out_.Put('"');
    std::size_t s = p + 1;
    for (;;) {
      // Runs of bytes written as they are go a block at a time.
      bool stopped = false;
      while (n_ - s >= block::kSize) {
        const unsigned stop = block::WriterStops<false>(b_ + s);
        std::memcpy(out_.Room(block::kSize), b_ + s, block::kSize);
        if (stop != 0) {
          const int k = std::countr_zero(stop);
          out_.Commit(k);
          s += k;
          stopped = true;
          break;
        }
        out_.Commit(block::kSize);
        s += block::kSize;
      }
      if (!stopped) {
        while (s < n_ && kClasses.c[static_cast<unsigned char>(b_[s])] == kPlain) out_.Put(b_[s++]);
      }
      const auto c = static_cast<unsigned char>(b_[s]);
      if (c == '"') {
        out_.Put('"');
        return s + 1;
      }
      if (c == '\\') {
        const char e = b_[s + 1];
        switch (e) {
          case '/':
            out_.Put('/');
            s += 2;
            continue;
          case 'u': Rune(ReadU(s)); continue;
          default:  // \" \\ \b \f \n \r \t are written as they stand
            out_.Put(std::string_view(b_ + s, 2));
            s += 2;
            continue;
        }
      }
      if (c < 0x80) {
        // "<", ">", "&" (controls cannot stand in the string of a checked text)
        PutEscaped(out_, c);
        ++s;
        continue;
      }
      const int n = text::SequenceLength(b_ + s, b_ + n_);
      if (n == 0) {
        out_.Put("\xEF\xBF\xBD");  // what the reader makes of a byte that is not valid UTF-8
        ++s;
      } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(b_[s + 1]) == 0x80 &&
                 (static_cast<unsigned char>(b_[s + 2]) & 0xFE) == 0xA8) {
        out_.Put(b_[s + 2] == '\xA8' ? "\\u2028" : "\\u2029");
        s += 3;
      } else {
        out_.Put(std::string_view(b_ + s, n));
        s += n;
      }
    }
  }

  // The rune of the \u escape at `s`, moving `s` past it, paired as the reader pairs surrogates.
  int ReadU(std::size_t& s) const {
    const char* p = b_ + s + 6;
    const int r = detail::CombineSurrogates(detail::Hex4(b_ + s + 2), p, b_ + n_);
    s = static_cast<std::size_t>(p - b_);
    return r;
  }

  // Writes a decoded rune as the writer writes it inside a string (HTML escaped).
  void Rune(int r) {
    if (r >= 0 && r < 0x80 && kClasses.c[r] != kPlain) {
      PutEscaped(out_, static_cast<unsigned char>(r));
      return;
    }
    if (r == 0x2028 || r == 0x2029) {
      out_.Put(r == 0x2028 ? "\\u2028" : "\\u2029");
      return;
    }
    std::string utf8;
    text::AppendRune(utf8, static_cast<char32_t>(r));
    out_.Put(utf8);
  }

  const char* b_;
  std::size_t n_;
  const detail::Words& containers_;
  const detail::Words& string_stops_;
  bool one_word_;
  detail::OutBuf& out_;
  const Sink& sink_;
  // The open arrays and objects, innermost last; entries beyond the top are kept for reuse.
  class Frames {
   public:
    // A new innermost frame, not yet past its first element. Its fields are stored one by one:
    // a frame built aside and then copied is read back before its stores have landed.
    [[gnu::always_inline]] void Push(bool object, std::size_t pos, std::size_t end, std::size_t ordinal,
                                     std::size_t begin, std::size_t sorted_begin, const Shape* shape) {
      if (size_ == frames_.size()) frames_.emplace_back();
      Frame& f = frames_[size_++];
      f.object = object;
      f.first = true;
      f.pos = pos;
      f.end = end;
      f.ordinal = ordinal;
      f.begin = begin;
      f.sorted_begin = sorted_begin;
      f.shape = shape;
    }
    void pop_back() { --size_; }
    Frame& back() { return frames_[size_ - 1]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

   private:
    std::vector<Frame> frames_;
    std::size_t size_ = 0;
  };
  Frames frames_;
  std::vector<Member> members_;  // of the open objects, in the text's order
  // The same members sorted by key (the last of equal keys kept): small entries, cheap to move.
  struct Sorted {
    std::string_view key;
    std::size_t member;  // index into members_
  };
  std::vector<Sorted> order_;
  std::deque<std::string> keys_;  // keys with escapes or invalid UTF-8, decoded
  // The keys of the last object opened at each of the first few depths, in the text's order, and
  // the order they are written in (positions among them, the last of equal keys only).
  struct Shape {
    std::vector<Member> keys;
    std::vector<std::size_t> order;
    std::string prefixes;                  // see Prefixes
    std::vector<std::size_t> prefix_ends;  // where each ends in prefixes
  };
  static constexpr std::size_t kShapeDepths = 16;
  static constexpr std::size_t kShapeMembers = 64;
  Shape shapes_[kShapeDepths];
};

// Writes the checked text, the compact way when it has no white space between its tokens.
void Print(std::string_view text, const detail::CheckedText& checked, detail::OutBuf& out, const Sink& sink) {
  if (checked.spaced) {
    TextPrinter<true>(text, checked, out, sink).Run();
  } else {
    TextPrinter<false>(text, checked, out, sink).Run();
  }
}

}  // namespace

IndentedText::IndentedText(std::string_view text, std::unique_ptr<detail::CheckedText> checked)
    : text_(text), checked_(std::move(checked)) {}
IndentedText::IndentedText(IndentedText&&) noexcept = default;
IndentedText& IndentedText::operator=(IndentedText&&) noexcept = default;
IndentedText::~IndentedText() = default;

std::optional<IndentedText> IndentedText::Check(std::string_view text) {
  auto checked = std::make_unique<detail::CheckedText>();
  if (!detail::Check(text, *checked)) return std::nullopt;
  return IndentedText(text, std::move(checked));
}

void IndentedText::Write(const Sink& sink) const {
  detail::OutBuf out;
  Print(text_, *checked_, out, sink);
  if (out.size() > 0) sink(out.view());
}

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
  std::optional<IndentedText> indented = IndentedText::Check(text);
  if (!indented) return std::string(text);
  detail::OutBuf out;
  // Untouched capacity costs address space, not memory; the indented text rarely needs more.
  out.Reserve(2 * text.size() + 64);
  Print(text, *indented->checked_, out, Sink());  // no sink: all of it in `out`
  return out.Take();
}

void PrettyPrintOrRaw(std::string_view text, const Sink& sink) {
  std::optional<IndentedText> indented = IndentedText::Check(text);
  if (!indented) {
    sink(text);
    return;
  }
  indented->Write(sink);
}

}  // namespace zorv::json
