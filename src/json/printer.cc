// Showing a tool's text result: a text that is exactly one JSON value is written indented, with
// HTML escaping, as Go writes the value read from it (members sorted by key, the last of equal
// keys kept, floats in Go's shortest form), but straight from the text.
#include "json/printer.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <deque>

#include "json/escape.h"
#include "json/grammar.h"
#include "json/reader.h"
#include "json/sort.h"
#include "json/swar.h"
#include "text/utf8.h"

namespace zorv::json {

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// Writes a checked text indented. Strings are turned from their JSON form in the text into the
// written one in one go, numbers keep their digits where those are the shortest form, and an
// object's members are found, sorted and then written from where they stand.
template <bool kSpaced>
class TextPrinter {
 public:
  TextPrinter(std::string_view text, const detail::CheckedText& checked, detail::OutBuf& out, const Sink& sink,
              const Stop& stop)
      : b_(text.data()),
        n_(text.size()),
        containers_(checked.containers),
        string_stops_(checked.string_stops),
        one_word_(detail::OneWordContainers(text.size())),
        out_(out),
        sink_(sink),
        stop_(stop) {}

  // The value's first token, then one step at a time for the innermost open array or object, until
  // the end or until stop_ says that no more is wanted.
  void Run() {
    std::size_t p = 0;
    while (b_[p] == ' ' || b_[p] == '\n' || b_[p] == '\r' || b_[p] == '\t') ++p;
    WriteValue(p, 0);
    while (!frames_.empty() && !stopped_) {
      Frame& f = frames_.back();
      if (!f.object) {
        NextElement(f);
      } else if (f.pos == f.end) {
        CloseObject(f);
      } else if (f.shape != nullptr) {
        NextMembersOfShape(f);
      } else {
        NextMember(f);
      }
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

  // Writes the value at `at`: a scalar whole, an array or object (numbered `ordinal` among the
  // recorded ones) its opening, with a frame for the rest. May add a frame: a Frame& held by the
  // caller is not to be used after it.
  void WriteValue(std::size_t at, std::size_t ordinal) {
    if (b_[at] == '[' || b_[at] == '{') {
      Open(at, ordinal);
    } else {
      Scalar(at);
    }
  }

  // Writes the next element of the array of `f`, or its end.
  [[gnu::always_inline]] void NextElement(Frame& f) {
    std::size_t q = SkipSpace(f.pos);
    if (b_[q] == ',') q = SkipSpace(q + 1);
    if (b_[q] == ']') {
      frames_.pop_back();
      NewLine(frames_.size());
      out_.Put(']');
      return;
    }
    if (!f.first) out_.Put(',');
    f.first = false;
    NewLine(frames_.size());
    if (const std::size_t empty_end = EmptyEnd(q); empty_end != 0) {
      out_.Put(b_[q] == '[' ? "[]" : "{}");
      f.pos = empty_end;
    } else if (b_[q] == '[' || b_[q] == '{') {
      const std::size_t ordinal = f.ordinal;
      f.pos = End(ordinal);
      f.ordinal = Next(ordinal);
      Open(q, ordinal);
    } else {
      f.pos = Scalar(q);
    }
    Flush();
  }

  // Writes the end of the object of `f`, all of its members written.
  [[gnu::always_inline]] void CloseObject(const Frame& f) {
    members_.resize(f.begin);
    order_.resize(f.sorted_begin);
    frames_.pop_back();
    NewLine(frames_.size());
    out_.Put('}');
  }

  // Writes the next member of the object of `f` in key order: its key, and its value or the
  // value's opening.
  [[gnu::always_inline]] void NextMember(Frame& f) {
    const Member& m = members_[order_[f.pos++].member];
    if (!f.first) out_.Put(',');
    f.first = false;
    NewLine(frames_.size());
    if (m.key_plain) {
      Copy(m.key_at, m.key_end);
    } else {
      String(m.key_at);
    }
    out_.Put(": ");
    if (m.value_plain) {
      Copy(m.value_at, m.value_end);
    } else {
      WriteValue(m.value_at, m.ordinal);
    }
    Flush();
  }

  // Writes the next members of the object of `f`, whose keys have the frame's shape: each
  // member's prefix (",", the line's start, the key and ": ") in one copy, then its value, member
  // after member while the values are written as they stand; the first other value is opened.
  [[gnu::always_inline]] void NextMembersOfShape(Frame& f) {
    const Shape& shape = *f.shape;
    const Member* m;
    do {
      const std::size_t k = f.pos++ - f.sorted_begin;
      m = &members_[f.begin + shape.order[k]];
      PutPrefix(shape, k);
      if (!m->value_plain) break;
      Copy(m->value_at, m->value_end);
    } while (f.pos != f.end);
    f.first = false;
    Flush();
    if (!m->value_plain) WriteValue(m->value_at, m->ordinal);
  }

  // The prefix of the `k`th member of an object of `shape` in the order written (the first
  // member's without the comma), copied a block at a time.
  void PutPrefix(const Shape& shape, std::size_t k) {
    const std::size_t from = k == 0 ? 1 : shape.prefix_ends[k - 1];
    const std::size_t n = shape.prefix_ends[k] - from;
    char* d = out_.Room(n + block::kSize);
    for (std::size_t j = 0; j < n; j += block::kSize)
      std::memcpy(d + j, shape.prefixes.data() + from + j, block::kSize);
    out_.Commit(n);
  }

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
      stopped_ = stop_ && stop_();
    }
  }

  // Writes the array or object at `p`, numbered `ordinal`: its opening (and a frame for the rest),
  // or [] or {} when it is empty.
  void Open(std::size_t p, std::size_t ordinal) {
    const bool object = b_[p] == '{';
    const std::size_t q = SkipSpace(p + 1);
    if (b_[q] == (object ? '}' : ']')) {
      out_.Put(object ? "{}" : "[]");
      return;
    }
    out_.Put(object ? '{' : '[');
    if (object) {
      OpenObject(q, ordinal);
    } else {
      frames_.Push(false, q, 0, ordinal + 1, 0, 0, nullptr);
    }
  }

  // Reads the members of the object numbered `ordinal` whose first key is at `q`, and pushes its
  // frame: members in the order of the last object of the same keys at this depth, or sorted.
  void OpenObject(std::size_t q, std::size_t ordinal) {
    const std::size_t begin = members_.size(), sorted_begin = order_.size();
    // Records of a list mostly repeat the keys of the one before at the same depth: a key whose
    // bytes are those of the shape's key in the same place is known without a look inside it, and
    // when all are, so is their order.
    Shape* shape = frames_.size() < kShapeDepths ? &shapes_[frames_.size()] : nullptr;
    if (ReadMembers(q, ordinal + 1, shape)) {
      PushInShapeOrder(*shape, begin, sorted_begin);
      return;
    }
    for (std::size_t j = begin; j < members_.size(); ++j) order_.push_back(Sorted{members_[j].key, j});
    detail::SortLastWins(
        order_, sorted_begin, [](const Sorted& m) { return m.key; }, [](const Sorted& m) { return m.member; });
    if (shape != nullptr) RememberShape(*shape, begin, sorted_begin);
    frames_.Push(true, sorted_begin, order_.size(), 0, begin, sorted_begin, nullptr);
  }

  // Adds the members of the object whose first key is at `q` to members_, in the text's order;
  // `next` numbers the first recorded container among their values. Returns whether their keys
  // are those of `shape` (when there is one), byte for byte.
  bool ReadMembers(std::size_t q, std::size_t next, const Shape* shape) {
    const std::size_t begin = members_.size();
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
      q = SkipSpace(ReadValue(q, m, next));
      if (b_[q] != ',') break;
      q = SkipSpace(q + 1);
    }
    return same_shape && members_.size() - begin == shape->keys.size();
  }

  // Notes in `m` where its value at `q` ends, whether it is written as it stands, and which
  // recorded container it is (`next` moves past it); returns where the value ends.
  [[gnu::always_inline]] std::size_t ReadValue(std::size_t q, Member& m, std::size_t& next) {
    m.value_at = q;
    m.ordinal = 0;
    m.value_plain = false;
    if (const std::size_t empty_end = EmptyEnd(q); empty_end != 0) {
      m.value_end = empty_end;  // written as [] or {} without a record
    } else if (b_[q] == '[' || b_[q] == '{') {
      m.ordinal = next;
      m.value_end = End(next);
      next = Next(next);
    } else if (b_[q] == '"') {
      m.value_end = SkipString(q, m.value_plain);
    } else if (b_[q] == 't' || b_[q] == 'f' || b_[q] == 'n') {
      m.value_end = q + (b_[q] == 'f' ? 5 : 4);
      m.value_plain = true;
    } else {
      // Numbers whose digits are their shortest form are copied as they stand.
      std::size_t copy_end;
      const std::size_t end = NumberForm(q, copy_end);
      m.value_plain = copy_end != 0;
      m.value_end = m.value_plain ? copy_end : end;
      return end;
    }
    return m.value_end;
  }

  // Pushes the frame of an object whose members (from `begin` in members_) have the keys of
  // `shape`: written in its order, with its prefixes where it has them.
  void PushInShapeOrder(Shape& shape, std::size_t begin, std::size_t sorted_begin) {
    if (shape.prefix_ends.empty()) Prefixes(shape);
    if (!shape.prefixes.empty()) {
      frames_.Push(true, sorted_begin, sorted_begin + shape.order.size(), 0, begin, sorted_begin, &shape);
      return;
    }
    for (const std::size_t j : shape.order) order_.push_back(Sorted{members_[begin + j].key, begin + j});
    frames_.Push(true, sorted_begin, order_.size(), 0, begin, sorted_begin, nullptr);
  }

  // Makes the object just read (members from `begin`, sorted from `sorted_begin`) the shape at
  // this depth, when it has few enough members.
  void RememberShape(Shape& shape, std::size_t begin, std::size_t sorted_begin) {
    if (members_.size() - begin > kShapeMembers) {
      shape.keys.clear();
      return;
    }
    shape.keys.assign(members_.begin() + begin, members_.end());
    shape.order.clear();
    shape.prefixes.clear();
    shape.prefix_ends.clear();
    for (std::size_t j = sorted_begin; j < order_.size(); ++j) shape.order.push_back(order_[j].member - begin);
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
    while (s < n_ && detail::kClasses.c[static_cast<unsigned char>(b_[s])] == detail::kPlain) ++s;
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
    return static_cast<std::size_t>(detail::ScanNumber(b_ + p, b_ + n_).end - b_);
  }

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
    const detail::NumberText number = detail::ScanNumber(b_ + p, b_ + n_);
    const std::size_t end = static_cast<std::size_t>(number.end - b_);
    if (number.exponent) return end;
    // A decimal of at most 15 significant digits reads as the double whose shortest digits are
    // its own without trailing zeros, so those are written as they stand, unless the value is
    // below 1e-6 (exponent form).
    const char* const int_begin = number.digits;
    const char* const int_end = number.point;
    const char* const frac_begin = number.plain_integer ? int_end : int_end + 1;
    const char* frac_end = number.end;
    while (frac_end > frac_begin && frac_end[-1] == '0') --frac_end;
    std::size_t digits;
    if (int_end - int_begin == 1 && *int_begin == '0') {
      const char* first = frac_begin;  // the first significant digit
      while (first < frac_end && *first == '0') ++first;
      if (first - frac_begin >= 6 && first < frac_end) return end;
      digits = static_cast<std::size_t>(frac_end - first);
    } else {
      digits = static_cast<std::size_t>((int_end - int_begin) + (frac_end - frac_begin));
    }
    if (digits > 15) return end;
    copy_end =
        static_cast<std::size_t>((frac_end > frac_begin ? frac_end : int_end) - b_);  // the point stays with its digits
    return end;
  }

  // Any other number, read as the reader reads it (the text is known to be within range, so an
  // out-of-range result is an underflow, zero) and written as Writer writes a double.
  std::size_t General(std::size_t start, std::size_t end) {
    double d = 0;
    auto [ptr, ec] = std::from_chars(b_ + start, b_ + end, d);
    (void)ptr;
    if (ec != std::errc()) d = b_[start] == '-' ? -0.0 : 0.0;
    out_.Commit(detail::FormatNumberTo(out_.Room(32), d));
    return end;
  }

  // Writes the string whose opening quote is at `p` as its decoded value is written; returns
  // where it ends.
  std::size_t String(std::size_t p) {
    out_.Put('"');
    std::size_t s = p + 1;
    for (;;) {
      s = detail::Escape<detail::From::kJsonText, true>(out_, b_ + s, b_ + n_, false) - b_;
      if (b_[s] == '"') {
        out_.Put('"');
        return s + 1;
      }
      s = Unescape(s);
    }
  }

  // Writes what the escape at `s` (a backslash) stands for; returns where it ends.
  std::size_t Unescape(std::size_t s) {
    switch (b_[s + 1]) {
      case '/': out_.Put('/'); return s + 2;
      case 'u': {
        // Paired as the reader pairs surrogates.
        const char* p = b_ + s + 6;
        const int r = detail::CombineSurrogates(detail::Hex4(b_ + s + 2), p, b_ + n_);
        detail::EscapeRune(out_, static_cast<char32_t>(r), true);
        return static_cast<std::size_t>(p - b_);
      }
      default:  // \" \\ \b \f \n \r \t are written as they stand
        out_.Put(std::string_view(b_ + s, 2));
        return s + 2;
    }
  }

  const char* b_;
  std::size_t n_;
  const detail::Words& containers_;
  const detail::Words& string_stops_;
  bool one_word_;
  detail::OutBuf& out_;
  const Sink& sink_;
  const Stop& stop_;
  bool stopped_ = false;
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
void Print(std::string_view text, const detail::CheckedText& checked, detail::OutBuf& out, const Sink& sink,
           const Stop& stop) {
  if (checked.spaced) {
    TextPrinter<true>(text, checked, out, sink, stop).Run();
  } else {
    TextPrinter<false>(text, checked, out, sink, stop).Run();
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

void IndentedText::Write(const Sink& sink, const Stop& stop) const {
  detail::OutBuf out;
  Print(text_, *checked_, out, sink, stop);
  if (out.size() > 0 && !(stop && stop())) sink(out.view());
}

}  // namespace zorv::json
