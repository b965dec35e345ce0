// Internal storage of a Document (not for use outside src/json).
//
// A value is a run of 8-byte words in document order. A number word holds the double's bits
// (the reader never makes NaN). Every other word is a NaN with the top 13 bits set, a tag in
// bits 48..50 and a 48-bit payload:
//   null, false, true      payload unused
//   string in source       offset of its first byte in the source text (35 bits) and its
//                          length (12 bits; kLongString when longer: the source holds it
//                          without escapes and valid, so it ends at the next '"'); the top
//                          payload bit marks a string the writer copies as it is (no byte of
//                          it needs an escape)
//   string in arena        where the arena keeps its decoded bytes (had escapes or bad UTF-8)
//   string in span         a long string decoded in place in a source text the document owns:
//                          the index of its offset and length in `spans`
//   array, object          index of the word after the container's last descendant
// An array's elements follow its word; an object's members follow as key word, value words.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/memory.h"
#include "json/value.h"

namespace zorv::json::detail {

enum Tag : std::uint64_t {
  kTagNull = 0,
  kTagFalse = 1,
  kTagTrue = 2,
  kTagSourceString = 3,
  kTagArenaString = 4,
  kTagArray = 5,
  kTagObject = 6,
  kTagSpanString = 7,
};

inline constexpr std::uint64_t kBoxMask = 0xFFF8'0000'0000'0000ULL;
inline constexpr std::uint64_t kPayloadMask = 0x0000'FFFF'FFFF'FFFFULL;

// Strings in the source at or beyond this offset are copied to the arena.
inline constexpr std::uint64_t kMaxSourceOffset = std::uint64_t{1} << 35;
inline constexpr std::uint64_t kLongString = 0xFFF;
inline constexpr std::uint64_t kPlainString = std::uint64_t{1} << 47;
inline std::uint64_t SourceString(std::uint64_t offset, std::size_t length, bool plain = false) {
  return (plain ? kPlainString : 0) | (offset << 12) | (length < kLongString ? length : kLongString);
}

// A source string whose every byte the writer copies unchanged: printable ASCII other than the
// quote, the backslash, "<", ">" and "&", or non-ASCII other than a sequence led by 0xE2.
inline bool IsPlainString(std::uint64_t w) {
  return (w & (kBoxMask | (std::uint64_t{7} << 48) | kPlainString)) ==
         (kBoxMask | (std::uint64_t{kTagSourceString} << 48) | kPlainString);
}
inline bool IsBoxed(std::uint64_t w) { return (w & kBoxMask) == kBoxMask; }
inline std::uint64_t Box(Tag tag, std::uint64_t payload) { return kBoxMask | (std::uint64_t{tag} << 48) | payload; }
inline Tag TagOf(std::uint64_t w) { return Tag((w >> 48) & 7); }
inline std::uint64_t PayloadOf(std::uint64_t w) { return w & kPayloadMask; }
inline double NumberOf(std::uint64_t w) {
  double d;
  std::memcpy(&d, &w, sizeof d);
  return d;
}
inline std::uint64_t NumberWord(double d) {
  std::uint64_t w;
  std::memcpy(&w, &d, sizeof w);
  return w;
}

// Decoded strings, in blocks that never move (so no copy of everything when one more string
// arrives). A reference is block index (20 bits) and offset (28 bits); each string is stored
// as a LEB128 length followed by its bytes, and at least kReadPad bytes of the block follow each
// string, so that the writer may read a whole word at its end.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Stores `s`; returns the reference, or false in `ok` when the arena is full.
  std::uint64_t Add(std::string_view s, bool& ok);
  std::string_view Get(std::uint64_t ref) const;

 private:
  // Full-size blocks are one huge page each.
  static constexpr std::size_t kBlockSize = kMapThreshold;
  static constexpr std::size_t kReadPad = 16;  // block::kSize
  struct Block {
    char* data;
    std::size_t mapped;  // bytes mapped, or 0 when from malloc
  };
  char* NewBlock(std::size_t size);
  std::vector<Block> blocks_;
  std::size_t size_ = 0;     // of the current ordinary block
  std::size_t used_ = 0;     // of the current ordinary block
  std::size_t current_ = 0;  // index of the current ordinary block
};

struct Span {
  std::uint64_t offset;
  std::uint64_t length;
};

struct Tape {
  // The source text, when the document keeps it. Strings with escapes are then decoded in place:
  // their decoded bytes overwrite the start of their own text, which is never shorter.
  std::string owned;
  std::string_view source;
  Words words;
  Arena arena;
  std::vector<Span> spans;  // of strings decoded in place too long for a source string's word

  // The word after the value that starts at `i`.
  std::size_t Next(std::size_t i) const {
    std::uint64_t w = words[i];
    if (IsBoxed(w) && (TagOf(w) == kTagArray || TagOf(w) == kTagObject)) return PayloadOf(w);
    return i + 1;
  }

  std::string_view String(std::uint64_t w) const {
    if (TagOf(w) == kTagArenaString) return arena.Get(PayloadOf(w));
    if (TagOf(w) == kTagSpanString) {
      const Span& span = spans[PayloadOf(w)];
      return source.substr(span.offset, span.length);
    }
    std::size_t offset = (PayloadOf(w) & ~kPlainString) >> 12;
    std::size_t length = PayloadOf(w) & kLongString;
    const char* b = source.data() + offset;
    if (length == kLongString) {
      length = static_cast<const char*>(std::memchr(b, '"', source.size() - offset)) - b;
    }
    return std::string_view(b, length);
  }

  bool InSource(std::string_view s) const {
    auto at = reinterpret_cast<std::uintptr_t>(s.data());
    auto begin = reinterpret_cast<std::uintptr_t>(source.data());
    return at >= begin && at <= begin + source.size();
  }
};

}  // namespace zorv::json::detail
