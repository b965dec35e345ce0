// Checking a text without reading it into a Document (detail::Check): whether ParseView accepts
// it, found 64 bytes at a time, and where each array and object that is not empty ends.
//
// Each block of 64 bytes is first sorted into backslashes, quotes, controls, white space and the
// six structural characters, one bit per byte. Which bytes are escaped and which lie inside
// strings follow from those with a few operations on words, so a string costs no look at its
// bytes: controls inside strings, and the byte after each escaping backslash, are all there is
// to check in them. What is left is a walk over the block's tokens: brackets, colons, commas, the
// opening quote of each string and the first byte of each number or literal.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "json/grammar.h"
#include "json/memory.h"
#include "json/reader.h"
#include "json/swar.h"

namespace zorv::json::detail {

namespace {

constexpr int kBlock = 64;

using block::Masks;

struct ByteSet {
  bool in[256];
  constexpr explicit ByteSet(std::string_view bytes) : in() {
    for (char c : bytes) in[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](char c) const { return in[static_cast<unsigned char>(c)]; }
};
// What may follow a backslash in a string.
constexpr ByteSet kEscapes("\"\\/bfnrtu");
// What may follow a number or literal: white space, a structural character, or a quote (which
// the walk then refuses, as the reader does).
constexpr ByteSet kAfterScalar(" \t\n\r{}[]:,\"");

// Whether the number or literal at `p` is one the reader takes (a number in range), ending where
// a token may follow.
[[gnu::always_inline]] inline bool ScalarOk(const char* p, const char* end) {
  const char* s;
  if (*p == 't' || *p == 'n') {
    if (end - p < 4 || std::memcmp(p, *p == 't' ? "true" : "null", 4) != 0) return false;
    s = p + 4;
  } else if (*p == 'f') {
    if (end - p < 5 || std::memcmp(p, "false", 5) != 0) return false;
    s = p + 5;
  } else {
    const NumberText number = ScanNumber(p, end);
    if (number.error != nullptr) return false;
    // Without an exponent and with fewer than 309 digits a number is below the largest double.
    if ((number.exponent || number.end - number.digits > 308) && BeyondDouble(p, number.end)) return false;
    s = number.end;
  }
  return s == end || kAfterScalar[*s];
}

// The tokens of a text, block by block: brackets, colons and commas outside strings, the opening
// quote of each string, and the first byte of each run of other bytes outside strings (numbers
// and literals, or what the reader refuses there). A string found bad (a control inside it, an
// escape the reader refuses) ends the tokens early.
template <class Blocks>
class Tokens {
 public:
  // Each block's string stops go to `checked`.
  Tokens(const char* b, std::size_t n, CheckedText& checked) : b_(b), n_(n), checked_(checked) {
    checked.string_stops.reserve(n / kBlock + 1);
  }

  // The next token's position; n at the end.
  [[gnu::always_inline]] std::size_t Next() {
    while (tokens_ == 0) {
      if (!Refill()) return n_;
    }
    const std::size_t q = at_ + std::countr_zero(tokens_);
    tokens_ &= tokens_ - 1;
    return q;
  }

  // After the last token: whether every string was good and closed.
  bool Clean() const { return !bad_ && in_string_ == 0; }

  // The first white space outside strings after the first token; n or more when there is none.
  std::size_t FirstInnerSpace() const { return inner_space_; }

 private:
  // Once a block: kept out of line, so that every place the walk takes a token stays small.
  [[gnu::noinline]] bool Refill() {
    if (next_ >= n_) return false;
    at_ = next_;
    next_ += kBlock;
    Masks m;
    if (n_ - at_ >= kBlock) {
      if (n_ - at_ > 16 * kBlock) __builtin_prefetch(b_ + at_ + 16 * kBlock);
      m = Blocks::Classify(b_ + at_);
    } else {
      // White space after the end changes nothing a token needs.
      char tail[kBlock];
      std::memset(tail, ' ', kBlock);
      std::memcpy(tail, b_ + at_, n_ - at_);
      m = Blocks::Classify(tail);
    }

    // A backslash that is not itself escaped escapes the byte after it.
    std::uint64_t escaped = escaped_next_;
    escaped_next_ = 0;
    for (std::uint64_t bs = m.backslash & ~escaped; bs != 0;) {
      const int i = std::countr_zero(bs);
      if (i == kBlock - 1) {
        escaped_next_ = 1;
        break;
      }
      escaped |= std::uint64_t{2} << i;
      bs &= ~(std::uint64_t{3} << i);
    }

    const std::uint64_t quotes = m.quote & ~escaped;
    const std::uint64_t inside = Blocks::PrefixXor(quotes) ^ in_string_;
    in_string_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    bool bad = (m.control & inside) != 0;
    std::uint64_t rewritten = m.special & inside;
    for (std::uint64_t e = escaped & inside; e != 0; e &= e - 1) {
      const int i = std::countr_zero(e);
      const std::size_t q = at_ + i;
      bad |= q >= n_ || !kEscapes[b_[q]] || (b_[q] == 'u' && (n_ - q < 5 || Hex4(b_ + q + 1) < 0));
      if (q < n_ && (b_[q] == '/' || b_[q] == 'u')) rewritten |= std::uint64_t{1} << i;
    }
    if (bad) {
      bad_ = true;
      next_ = n_;
      return false;
    }

    // Bytes outside strings that are neither white space nor structural belong to numbers and
    // literals (or to nothing the reader takes, which their check finds).
    const std::uint64_t outside = ~inside;
    const std::uint64_t scalar = outside & ~(m.op | m.space | m.quote);
    tokens_ = (m.op & outside) | (quotes & inside) | (scalar & ~(scalar << 1 | scalar_last_));
    scalar_last_ = scalar >> 63;
    if (inner_space_ == kNone) {
      std::uint64_t spaces = m.space & outside;
      if (!started_) {
        started_ = tokens_ != 0;
        spaces &= started_ ? ~std::uint64_t{0} << std::countr_zero(tokens_) : 0;
      }
      if (spaces != 0) inner_space_ = at_ + std::countr_zero(spaces);
    }
    checked_.string_stops.push_back((quotes & outside) | rewritten);
    return true;
  }

  const char* const b_;
  const std::size_t n_;
  CheckedText& checked_;
  std::size_t at_ = 0;    // where the current block starts
  std::size_t next_ = 0;  // and the next
  std::uint64_t tokens_ = 0;
  std::uint64_t escaped_next_ = 0;  // 1: the next block's first byte is escaped
  std::uint64_t in_string_ = 0;     // all ones: the next block starts inside a string
  std::uint64_t scalar_last_ = 0;   // 1: the current block ended inside a number or literal
  bool bad_ = false;
  static constexpr std::size_t kNone = ~std::size_t{0};
  bool started_ = false;  // a token has been found
  std::size_t inner_space_ = kNone;
};

template <class Blocks>
[[gnu::always_inline]] inline bool Scan(std::string_view text, CheckedText& checked) {
  Words& containers = checked.containers;
  const char* const b = text.data();
  const std::size_t n = text.size();
  const bool one_word = OneWordContainers(n);
  // As many as a container in 16 bytes of text, far more than records and lists of them use;
  // text dense with brackets grows it. Untouched capacity costs address space only.
  containers.reserve(n / (one_word ? 16 : 8) + 16);
  // Each open container: where its record starts, shifted left, and 1 for an object.
  std::vector<std::size_t> open;
  const auto begin = [&](bool object) {
    open.push_back(containers.size() << 1 | object);
    containers.push_back(0);
    if (!one_word) containers.push_back(0);
  };
  std::size_t last_end = 0;  // the last closing bracket
  // An empty container is not recorded: its end is in plain sight.
  const auto drop = [&](std::size_t q) {
    last_end = q;
    containers.pop_back();
    if (!one_word) containers.pop_back();
    open.pop_back();
  };
  const auto end = [&](std::size_t q) {
    last_end = q;
    const std::size_t record = open.back() >> 1;
    open.pop_back();
    if (one_word) {
      containers[record] = static_cast<std::uint64_t>(q + 1) | static_cast<std::uint64_t>(containers.size()) << 32;
    } else {
      containers[record] = q + 1;
      containers[record + 1] = containers.size() / 2;
    }
  };

  // Each place in the grammar is a label of its own, so that each has branches of its own to
  // predict. A token's byte is NUL at the end of the text (a NUL in the text is refused too).
  Tokens<Blocks> tokens(b, n, checked);
  std::size_t q;
  char c;
  const auto next = [&]() __attribute__((always_inline)) {
    q = tokens.Next();
    c = q < n ? b[q] : '\0';
  };
  next();
value:
  switch (c) {
    case '{':
      if (open.size() >= kMaxDepth) return false;
      begin(true);
      next();
      if (c == '"') goto key;
      if (c != '}') return false;
      drop(q);
      goto after_value;
    case '[':
      if (open.size() >= kMaxDepth) return false;
      begin(false);
      next();
      if (c != ']') goto value;
      drop(q);
      goto after_value;
    case '"': goto after_value;
    case '}':
    case ']':
    case ':':
    case ',':
    case '\0': return false;
    default:
      if (!ScalarOk(b + q, b + n)) return false;
      goto after_value;
  }
key:
  next();
  if (c != ':') return false;
  next();
  goto value;
after_value:
  next();
  if (open.empty()) {
    checked.spaced = tokens.FirstInnerSpace() < last_end;
    return q == n && tokens.Clean();
  }
  if (open.back() & 1) {
    if (c == ',') {
      next();
      if (c != '"') return false;
      goto key;
    }
    if (c != '}') return false;
  } else {
    if (c == ',') {
      next();
      goto value;
    }
    if (c != ']') return false;
  }
  end(q);
  goto after_value;
}

[[gnu::noinline]] bool ScanSteps(std::string_view text, CheckedText& checked) {
  return Scan<block::Steps>(text, checked);
}

#ifdef ZORV_JSON_WIDE_BLOCKS
[[ZORV_JSON_WIDE_TARGET, gnu::noinline]] bool ScanVector(std::string_view text, CheckedText& checked) {
  return Scan<block::Vector>(text, checked);
}
#endif

}  // namespace

bool Check(std::string_view text, CheckedText& checked) {
#ifdef ZORV_JSON_WIDE_BLOCKS
  if (block::Wide()) return ScanVector(text, checked);
#endif
  return ScanSteps(text, checked);
}

}  // namespace zorv::json::detail
