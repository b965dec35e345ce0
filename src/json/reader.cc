#include "json/reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "json/grammar.h"
#include "json/swar.h"
#include "json/tape.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace zorv::json {

using detail::Box;
using detail::Tape;

namespace {

using detail::IsDigit;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end the quick scan of a string: the quote, backslash, controls and non-ASCII.
struct StringStops {
  bool stop[256];
  constexpr StringStops() : stop() {
    for (int c = 0; c < 256; ++c) stop[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  }
};
constexpr StringStops kStops;

// What each one-character escape (the byte after the backslash) stands for; 0 for the others.
struct SimpleEscapes {
  char of[256];
  constexpr SimpleEscapes() : of() {
    const char pairs[][2] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                             {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
    for (const auto& [escape, stands_for] : pairs) of[static_cast<unsigned char>(escape)] = stands_for;
  }
};
constexpr SimpleEscapes kSimpleEscapes;

// Bytes of text that decoding in place looks at together when escapes are dense.
constexpr int kChunk = 64;

#ifdef ZORV_JSON_WIDE_BLOCKS
// Decodes 64-byte chunks from `s` to `w` (w <= s), one vector each, while each holds only plain
// bytes and one-character escapes (an escape cut by the chunk's end is left to the next chunk,
// which then starts at its backslash); stops before the first chunk that holds anything else (the
// closing quote among it), which is left to the steps.
[[ZORV_JSON_WIDE_TARGET]] void DecodeVectors(const char*& from, char*& to, const char* end) {
  const char* s = from;
  char* w = to;
  const block::Vector::EscapeTable table(kSimpleEscapes.of);
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  while (end - s >= kChunk) {
    if (end - s > 1024) __builtin_prefetch(s + 1024);  // measured: the loop outruns the prefetcher
    block::Vector::StringChunk chunk(s);
    // Which bytes are escaped: a backslash escapes the next byte when it ends a run of
    // backslashes of odd length, counted from the run's start.
    const std::uint64_t backslash = chunk.Backslashes();
    const std::uint64_t follows = backslash << 1;
    const std::uint64_t odd_starts = backslash & ~kEven & ~follows;
    const std::uint64_t even_starts = odd_starts + backslash;
    const std::uint64_t escaped = (kEven ^ (even_starts << 1)) & follows;
    // The chunk's last byte begins an escape: the chunk ends before it.
    const bool cut = (backslash >> 63) != 0 && (escaped >> 63) == 0;
    // The closing quote, controls and non-ASCII bytes, escaped or not (the table reads only seven
    // bits of a byte).
    const std::uint64_t stops = (chunk.Quotes() & ~escaped) | chunk.ControlsAndNonAscii();
    if (stops != 0) break;
    if (!chunk.DecodeEscapes(escaped, table)) break;  // \u, or no escape
    const std::uint64_t keep = ~(escaped >> 1) & ~(std::uint64_t{cut} << 63);
    // Only the decoded bytes are stored when a cut chunk's last byte, still to be read, is in the
    // way; otherwise what the store writes past them is text already read.
    w += chunk.StoreKept(keep, w, cut && s == w);
    s += cut ? 63 : 64;
  }
  from = s;
  to = w;
}
#endif

}  // namespace

class Reader {
 public:
  Reader(Tape& t, bool range_errors)
      : t_(t),
        begin_(t.source.data()),
        p_(begin_),
        end_(begin_ + t.source.size()),
        writable_(!t.owned.empty() && t.source.data() == t.owned.data() ? t.owned.data() : nullptr),
        range_errors_(range_errors),
        wide_(block::Wide()) {}

  Status Run() {
    if (!Parse()) return *error_;
    if (range_error_) return *range_error_;
    return Status::Ok();
  }

  static Result<Document> Read(std::unique_ptr<Tape> tape, bool range_errors = true) {
    Reader reader(*tape, range_errors);
    if (Status s = reader.Run(); !s.ok()) return s.error();
    return Document(std::move(tape));
  }

 private:
  bool Parse();
  // All return false after recording the error in error_.
  bool Fail(Error e) {
    error_ = std::move(e);
    return false;
  }
  bool Syntax(const char* at, std::string_view context);
  bool UnexpectedEnd();
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // Past printable ASCII other than the quote and backslash.
  const char* SkipPlain(const char* s) const {
    for (; end_ - s >= block::kSize; s += block::kSize) {
      // The lowest flagged byte of a block is the first stop.
      if (unsigned stop = block::ReaderStops(s)) return s + std::countr_zero(stop);
    }
    while (s < end_ && !kStops.stop[static_cast<unsigned char>(*s)]) ++s;
    return s;
  }
  // Finishes the container `open` (an entry of Parse's stack) just after its closing bracket.
  void Close(std::size_t open);
  bool KeyAndColon();
  bool String();
  bool DecodeString(const char* start);
  bool DecodeInPlace(const char* start);
  // Inlined into DecodeInPlace, the hottest loop of reading a large escaped text; each moves its
  // own copies of the positions and stores them once, as stores through the text might change them.
  [[gnu::always_inline]] void MovePlainDown(const char*& s, char*& w);
  [[gnu::always_inline]] bool DecodeChunk(const char*& s, char*& w);
  // Decodes the rest of a string from `s` after what scratch_ holds, into the arena.
  bool DecodeRest(const char* s);
  bool ReadU4(const char* at, int& value);
  // The rune the escape at `s` (a backslash) stands for, moving `s` past it; -1 after a syntax
  // error. A high surrogate pairs with an immediately following low-surrogate escape; anything
  // else gives U+FFFD and the next escape is read on its own.
  int ReadEscape(const char*& s);
  bool Number();
  bool Literal(std::string_view word, detail::Tag tag);
  bool Add(std::uint64_t w) {
    t_.words.push_back(w);
    return true;
  }

  Tape& t_;
  const char* begin_;
  const char* p_;
  const char* end_;
  char* writable_;     // begin_, when the document owns the text and strings are decoded in place
  bool range_errors_;  // false: a number beyond the range of a double reads as an infinity
  bool wide_;          // decoding in place takes 64-byte blocks as one vector (block::Wide())
  std::optional<Error> error_;
  // Go checks the syntax of the whole text before converting numbers, so a number out of range
  // is reported only when the text is otherwise well formed.
  std::optional<Error> range_error_;
  std::string scratch_;
};

bool Reader::Syntax(const char* at, std::string_view context) {
  // At the end of the text Go's scanner is fed a blank, which finishes or refuses what is open.
  unsigned char c = at < end_ ? static_cast<unsigned char>(*at) : ' ';
  std::size_t offset = at < end_ ? at - begin_ + 1 : end_ - begin_;
  std::string text = "invalid character " + text::QuoteRune(c) + " ";
  text += context;
  return Fail(Error(std::move(text), std::make_shared<ErrorInfo>(offset)));
}

bool Reader::UnexpectedEnd() {
  return Fail(Error("unexpected end of JSON input", std::make_shared<ErrorInfo>(end_ - begin_)));
}

bool Reader::Parse() {
  // A word per value and key: typical documents need well under one per 8 bytes of text, and
  // capacity that is never written costs address space only. Dense arrays of small numbers
  // grow the tape as they go.
  t_.words.reserve(t_.source.size() / 8 + 16);

  // Each open container: its word index shifted left, and 1 for an object.
  std::vector<std::size_t> open;
  bool want_value = true;
  SkipSpace();
  for (;;) {
    if (want_value) {
      if (p_ == end_) return UnexpectedEnd();
      char c = *p_;
      switch (c) {
        case '{':
        case '[': {
          if (open.size() >= kMaxDepth) return Syntax(p_, "exceeded max depth");
          bool object = c == '{';
          open.push_back(t_.words.size() << 1 | object);
          Add(Box(object ? detail::kTagObject : detail::kTagArray, 0));
          ++p_;
          SkipSpace();
          if (p_ == end_) return UnexpectedEnd();
          if (*p_ == (object ? '}' : ']')) {
            ++p_;
            Close(open.back());
            open.pop_back();
            want_value = false;
          } else if (object && !KeyAndColon()) {
            return false;
          }
          continue;
        }
        case '"':
          if (!String()) return false;
          break;
        case 't':
          if (!Literal("true", detail::kTagTrue)) return false;
          break;
        case 'f':
          if (!Literal("false", detail::kTagFalse)) return false;
          break;
        case 'n':
          if (!Literal("null", detail::kTagNull)) return false;
          break;
        default:
          if (c != '-' && !IsDigit(c)) return Syntax(p_, "looking for beginning of value");
          if (!Number()) return false;
      }
      want_value = false;
      continue;
    }
    SkipSpace();
    if (open.empty()) {
      if (p_ != end_) return Syntax(p_, "after top-level value");
      break;
    }
    if (p_ == end_) return UnexpectedEnd();
    std::size_t top = open.back();
    bool object = (top & 1) != 0;
    if (*p_ == ',') {
      ++p_;
      SkipSpace();
      if (object && !KeyAndColon()) return false;
      want_value = true;
    } else if (*p_ == (object ? '}' : ']')) {
      ++p_;
      Close(top);
      open.pop_back();
    } else {
      return Syntax(p_, object ? "after object key:value pair" : "after array element");
    }
  }
  return true;
}

void Reader::Close(std::size_t open) {
  t_.words[open >> 1] = Box(open & 1 ? detail::kTagObject : detail::kTagArray, t_.words.size());
}

bool Reader::KeyAndColon() {
  if (p_ == end_) return UnexpectedEnd();
  if (*p_ != '"') return Syntax(p_, "looking for beginning of object key string");
  if (!String()) return false;
  SkipSpace();
  if (p_ == end_) return UnexpectedEnd();
  if (*p_ != ':') return Syntax(p_, "after object key");
  ++p_;
  SkipSpace();
  return true;
}

bool Reader::Literal(std::string_view word, detail::Tag tag) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char* at = p_ + i;
    if (at == end_ || *at != word[i]) {
      std::string context = "in literal ";
      context += word;
      context += " (expecting '";
      context += word[i];
      context += "')";
      return Syntax(at, context);
    }
  }
  p_ += word.size();
  return Add(Box(tag, 0));
}

bool Reader::String() {
  const char* start = p_ + 1;
  const char* s = start;
  // Whether the writer may copy the string as it is: what SkipPlain passes over but the writer
  // escapes ("<", ">", "&") is looked for in the same blocks, 0xE2 among the non-ASCII bytes.
  unsigned html = 0;
  for (;;) {
    for (; end_ - s >= block::kSize; s += block::kSize) {
      const unsigned stop = block::ReaderStops(s);
      const unsigned h = block::HtmlBytes(s);
      if (stop != 0) {
        const int k = std::countr_zero(stop);
        html |= h & ((1u << k) - 1);
        s += k;
        break;
      }
      html |= h;
    }
    if (end_ - s < block::kSize) {
      for (; s < end_ && !kStops.stop[static_cast<unsigned char>(*s)]; ++s) html |= *s == '<' || *s == '>' || *s == '&';
    }
    if (s == end_) return UnexpectedEnd();
    unsigned char c = *s;
    if (c == '"') break;
    if (c == '\\') return DecodeString(start);
    if (c < 0x20) return Syntax(s, "in string literal");
    int n = text::SequenceLength(s, end_);
    if (n == 0) return DecodeString(start);
    html |= c == 0xE2;
    s += n;
  }
  if (static_cast<std::uint64_t>(start - begin_) >= detail::kMaxSourceOffset) return DecodeString(start);
  p_ = s + 1;
  return Add(Box(detail::kTagSourceString, detail::SourceString(start - begin_, s - start, html == 0)));
}

int detail::Hex4(const char* p) {
  const int a = HexValue(p[0]), b = HexValue(p[1]), c = HexValue(p[2]), d = HexValue(p[3]);
  return (a | b | c | d) < 0 ? -1 : a << 12 | b << 8 | c << 4 | d;
}

int detail::CombineSurrogates(int r, const char*& s, const char* end) {
  if (r < 0xD800 || r >= 0xE000) return r;
  if (r < 0xDC00 && end - s >= 6 && s[0] == '\\' && s[1] == 'u') {
    const int low = Hex4(s + 2);
    if (low >= 0xDC00 && low < 0xE000) {
      s += 6;
      return 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return 0xFFFD;
}

bool Reader::ReadU4(const char* at, int& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    int h = at + i < end_ ? HexValue(at[i]) : -1;
    if (h < 0) return Syntax(at + i, "in \\u hexadecimal character escape");
    value = value * 16 + h;
  }
  return true;
}

int Reader::ReadEscape(const char*& s) {
  if (s + 1 == end_) {
    Syntax(end_, "in string escape code");
    return -1;
  }
  const char e = s[1];
  s += 2;
  switch (e) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': break;
    default: Syntax(s - 1, "in string escape code"); return -1;
  }
  int r;
  if (!ReadU4(s, r)) return -1;
  s += 4;
  return detail::CombineSurrogates(r, s, end_);
}

// The slow way, for strings with escapes or invalid UTF-8.
bool Reader::DecodeString(const char* start) {
  if (writable_ != nullptr) return DecodeInPlace(start);
  scratch_.clear();
  return DecodeRest(start);
}

namespace {

// Writes the UTF-8 form of `r` at `w`; returns the byte after it.
char* PutRune(char* w, int r) {
  std::string utf8;
  text::AppendRune(utf8, static_cast<char32_t>(r));
  std::memcpy(w, utf8.data(), utf8.size());
  return w + utf8.size();
}

}  // namespace

// Decodes a string over its own text: every escape is at least as long as what it stands for,
// so the decoded bytes never overtake the text still to be read. Only an invalid byte grows (to
// U+FFFD); without room for that the rest goes the arena's way.
bool Reader::DecodeInPlace(const char* start) {
  char* const out = writable_ + (start - begin_);
  char* w = out;
  const char* s = start;
  for (;;) {
    MovePlainDown(s, w);
    if (s == end_) return UnexpectedEnd();
    const unsigned char c = *s;
    if (c == '"') break;
    if (c == '\\') {
      if (const char r = end_ - s > 1 ? kSimpleEscapes.of[static_cast<unsigned char>(s[1])] : 0; r != 0) {
        *w++ = r;
        s += 2;
        continue;
      }
      // \u escapes, and the errors: an escape never decodes to more bytes than it takes.
      const int r = ReadEscape(s);
      if (r < 0) return false;
      w = PutRune(w, r);
      continue;
    }
    if (c < 0x20) return Syntax(s, "in string literal");
    const int n = text::SequenceLength(s, end_);
    if (n == 0) {
      if (s + 1 - w < 3) {
        scratch_.assign(out, w - out);
        return DecodeRest(s);
      }
      std::memcpy(w, "\xEF\xBF\xBD", 3);  // U+FFFD for each byte that is not part of valid UTF-8
      w += 3;
      ++s;
    } else {
      std::memmove(w, s, n);
      w += n;
      s += n;
    }
  }
  p_ = s + 1;
  const std::uint64_t offset = out - writable_;
  const std::size_t length = w - out;
  if (length < detail::kLongString && offset < detail::kMaxSourceOffset) {
    return Add(Box(detail::kTagSourceString, detail::SourceString(offset, length)));
  }
  t_.spans.push_back({offset, length});
  return Add(Box(detail::kTagSpanString, t_.spans.size() - 1));
}

// Moves the text from `s` down to `w` up to the first byte that needs a look: the closing quote,
// an escape, a control or a non-ASCII byte. The further the decoded text is behind, the larger
// the steps: a chunk (with its one-character escapes decoded), a block, or a run found first.
inline void Reader::MovePlainDown(const char*& from, char*& to) {
  const char* s = from;
  char* w = to;
  const auto done = [&] {
    from = s;
    to = w;
  };
  for (;;) {
#ifdef ZORV_JSON_WIDE_BLOCKS
    if (wide_ && end_ - s >= kChunk) {
      const char* const before = s;
      DecodeVectors(s, w, end_);
      if (s != before) continue;
    }
#endif
    if (end_ - s >= kChunk && s - w >= 2 * kChunk) {
      if (!DecodeChunk(s, w)) return done();
    } else if (end_ - s >= block::kSize && s - w >= block::kSize) {
      // A whole block stored at once: with the decoded text a block behind, the store never
      // reaches a byte not yet read.
      const unsigned stop = block::ReaderStops(s);
      std::memcpy(w, s, block::kSize);
      const int k = stop == 0 ? block::kSize : std::countr_zero(stop);
      s += k;
      w += k;
      if (stop != 0) return done();
    } else {
      const char* run = s;
      s = SkipPlain(s);
      std::memmove(w, run, s - run);
      w += s - run;
      return done();
    }
  }
}

// Texts dense with escapes (JSON inside a JSON string) spend most of their time here: decodes the
// chunk at `s` to `w` up to its first byte that is neither plain nor part of a one-character
// escape (an escape cut by the chunk's end included). The chunk is copied aside first, so that
// runs between escapes are stored a block at a time even past their ends (the decoded text is far
// enough behind to take that). Returns whether the whole chunk was decoded.
inline bool Reader::DecodeChunk(const char*& s, char*& to) {
  char* w = to;
  char chunk[kChunk + block::kSize];
  std::memcpy(chunk, s, kChunk);
  std::uint64_t escapes = 0, stops = 0;
  for (int i = 0; i < kChunk; i += block::kSize) {
    escapes |= std::uint64_t{block::Backslashes(chunk + i)} << i;
    stops |= std::uint64_t{block::ReaderStops(chunk + i)} << i;
  }
  stops &= ~escapes;  // the quote, controls and non-ASCII bytes
  const auto copy = [&](int first, int last) {
    for (int j = first; j < last; j += block::kSize) std::memcpy(w + (j - first), chunk + j, block::kSize);
    w += last - first;
  };
  int pos = 0, at;
  for (;;) {
    const int k = escapes ? std::countr_zero(escapes) : kChunk;
    const int o = stops ? std::countr_zero(stops) : kChunk;
    at = o < k ? o : k;
    if (o < k || k >= kChunk - 1) break;
    const char r = kSimpleEscapes.of[static_cast<unsigned char>(chunk[k + 1])];
    if (r == 0) break;
    copy(pos, k);
    *w++ = r;
    pos = k + 2;
    escapes &= ~(std::uint64_t{3} << k);  // the escaped byte may be a backslash or quote itself
    stops &= ~(std::uint64_t{3} << k);
  }
  copy(pos, at);
  s += at;
  to = w;
  return at == kChunk;
}

bool Reader::DecodeRest(const char* s) {
  std::string& out = scratch_;
  for (;;) {
    const char* run = s;
    s = SkipPlain(s);
    out.append(run, s - run);
    if (s == end_) return UnexpectedEnd();
    unsigned char c = *s;
    if (c == '"') break;
    if (c < 0x20) return Syntax(s, "in string literal");
    if (c >= 0x80) {
      int n = text::SequenceLength(s, end_);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for each byte that is not part of valid UTF-8
        ++s;
      } else {
        out.append(s, n);
        s += n;
      }
      continue;
    }
    // A backslash.
    const int r = ReadEscape(s);
    if (r < 0) return false;
    text::AppendRune(out, r);
  }
  p_ = s + 1;
  bool ok;
  std::uint64_t ref = t_.arena.Add(out, ok);
  if (!ok) return Fail(Error("json: document too large"));
  return Add(Box(detail::kTagArenaString, ref));
}

namespace {

// Whether a number out of a double's range, the text [start, end), is too large rather than too
// small.
bool AboveRange(const char* start, const char* end) {
  const detail::NumberText number = detail::ScanNumber(start, end);
  // The decimal exponent of the first significant digit, roughly.
  long long magnitude = 0;
  if (*number.digits != '0') {
    magnitude = number.point - number.digits;
  } else if (!number.plain_integer && *number.point == '.') {
    for (const char* q = number.point + 1; q < number.end && *q == '0'; ++q) --magnitude;
  }
  long long exponent = 0;
  if (number.exponent) {
    const char* e = std::find_if(number.point, number.end, [](char c) { return c == 'e' || c == 'E'; });
    const bool negative = e[1] == '-';
    for (const char* x = e + 1 + (e[1] == '+' || e[1] == '-'); x < number.end; ++x)
      exponent = std::min<long long>(exponent * 10 + (*x - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

bool detail::BeyondDouble(const char* start, const char* end) {
  double d;
  if (std::from_chars(start, end, d).ec != std::errc::result_out_of_range) return false;
  return AboveRange(start, end);
}

bool Reader::Number() {
  const char* start = p_;
  const detail::NumberText number = detail::ScanNumber(p_, end_);
  if (number.error != nullptr) return Syntax(number.end, number.error);
  const char* digits = number.digits;
  const char* s = number.end;
  const bool plain_integer = number.plain_integer;
  p_ = s;

  double d;
  if (plain_integer && s - digits <= 15) {
    // Exact in a double, so no rounding question arises.
    std::int64_t n = 0;
    for (const char* q = digits; q < s; ++q) n = n * 10 + (*q - '0');
    d = static_cast<double>(n);
    if (start != digits) d = -d;
    return Add(detail::NumberWord(d));
  }
  auto [end, ec] = std::from_chars(start, s, d);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the largest double is an error; below the smallest is zero, as in Go.
    if (AboveRange(start, s)) {
      d = 0;
      if (!range_errors_) {
        d = start != digits ? -HUGE_VAL : HUGE_VAL;
      } else if (!range_error_) {
        range_error_ =
            Error("json: cannot unmarshal number " + std::string(start, s) + " into Go value of type float64",
                  std::make_shared<ErrorInfo>(s - begin_));
      }
    } else {
      d = start != digits ? -0.0 : 0.0;
    }
  } else if (ec != std::errc()) {
    return Syntax(start, "in numeric literal");  // cannot happen for text of this form
  }
  return Add(detail::NumberWord(d));
}

Result<Document> Parse(std::string text) {
  auto tape = std::make_unique<Tape>();
  tape->owned = std::move(text);
  tape->source = tape->owned;
  return Reader::Read(std::move(tape));
}

Result<Document> ParseView(std::string_view text) {
  auto tape = std::make_unique<Tape>();
  tape->source = text;
  return Reader::Read(std::move(tape));
}

bool detail::one_word_containers_allowed = true;
bool detail::OneWordContainers(std::size_t text_size) {
  // Below 4 GiB; in two shifts, so that a 32-bit size_t shifts by no more than its width.
  return one_word_containers_allowed && (text_size >> 16 >> 16) == 0;
}

Result<Document> ParseViewForRecord(std::string_view text) {
  auto tape = std::make_unique<Tape>();
  tape->source = text;
  return Reader::Read(std::move(tape), /*range_errors=*/false);
}

}  // namespace zorv::json
