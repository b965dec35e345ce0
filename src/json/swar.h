// Eight bytes at a time: quick tests that let the reader and writer skip plain runs of text
// (internal to src/json).
#pragma once

#include <cstdint>
#include <cstring>

namespace zorv::json::swar {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

inline std::uint64_t Load(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// High bit set in each byte of `x` that is zero (exact).
inline std::uint64_t ZeroBytes(std::uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh; }

inline std::uint64_t Equal(std::uint64_t x, unsigned char c) { return ZeroBytes(x ^ (kOnes * c)); }

// Non-zero when some byte of `x` is below 0x20 or at least 0x80 (ASCII controls, non-ASCII).
inline std::uint64_t ControlOrHigh(std::uint64_t x) { return ((x - kOnes * 0x20) | x) & kHigh; }

// Non-zero when some byte of `x` is below `n` (n <= 0x80); which bits are set is not exact.
inline std::uint64_t AnyBelow(std::uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHigh; }

// High bit set in each byte of `x` that is below 0x20 (exact).
inline std::uint64_t Controls(std::uint64_t x) { return ~(((x & ~kHigh) + kOnes * 0x60) | x) & kHigh; }

// The high bits of the bytes of `h` (all other bits clear) as eight bits, lowest byte first.
inline unsigned PackExact(std::uint64_t h) { return static_cast<unsigned>(((h >> 7) * 0x0102040810204080ULL) >> 56); }

}  // namespace zorv::json::swar

// The one place that chooses how the reader, the check and the writers step through text.
//
// A step is sixteen bytes: one SSE2 vector on x86-64 (every x86-64 processor has SSE2), two SWAR
// words everywhere else. ZORV_JSON_PORTABLE_BLOCKS forces the words, which is what a build for a
// processor without SSE2 (the i686 Windows program) runs; the json_portable tests check it on
// this machine.
//
// The check and decoding in place also take whole 64-byte blocks as one AVX-512 vector where the
// processor has it (block::Wide(), decided once at run time; see the end of this header). AVX2
// and other processors' vectors (NEON) are left out: no machine that builds and tests zorv would
// run them, and a path that no test executes does not ship.
#if defined(__SSE2__) && !defined(ZORV_JSON_PORTABLE_BLOCKS)
#define ZORV_JSON_SSE2_BLOCKS 1
#include <emmintrin.h>
#endif

namespace zorv::json::block {

// Each function returns one bit per byte of the block at `p`, lowest bit first; `p` must have
// kSize readable bytes.
inline constexpr int kSize = 16;

#ifdef ZORV_JSON_SSE2_BLOCKS
inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned Bits(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
inline __m128i Eq(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }
inline __m128i Controls(__m128i x) {
  return _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
}

// The quote, the backslash, controls and non-ASCII bytes: what ends a plain run in the reader.
inline unsigned ReaderStops(const char* p) {
  __m128i x = Load(p);
  return Bits(_mm_or_si128(_mm_or_si128(Eq(x, '"'), Eq(x, '\\')), Controls(x))) | Bits(x);
}

inline unsigned Backslashes(const char* p) { return Bits(Eq(Load(p), '\\')); }

// What checking a text looks at: one bit per byte for each class.
struct Classes {
  unsigned backslash, quote, control, space, op;  // op: { } [ ] : ,
  unsigned special;                               // < > & and non-ASCII bytes
};
inline Classes Classify(const char* p) {
  const __m128i x = Load(p);
  const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));  // [ ] as { }
  return Classes{
      Bits(Eq(x, '\\')),
      Bits(Eq(x, '"')),
      Bits(Controls(x)),
      Bits(_mm_or_si128(_mm_or_si128(Eq(x, ' '), Eq(x, '\n')), _mm_or_si128(Eq(x, '\t'), Eq(x, '\r')))),
      Bits(_mm_or_si128(_mm_or_si128(Eq(folded, '{'), Eq(folded, '}')), _mm_or_si128(Eq(x, ':'), Eq(x, ',')))),
      Bits(_mm_or_si128(_mm_or_si128(Eq(x, '<'), Eq(x, '>')), Eq(x, '&'))) | Bits(x),
  };
}
// The bytes where the blocks at `a` and `b` differ.
inline unsigned Differences(const char* a, const char* b) { return Bits(_mm_cmpeq_epi8(Load(a), Load(b))) ^ 0xFFFFu; }
inline unsigned QuotesAndBackslashes(const char* p) {
  __m128i x = Load(p);
  return Bits(_mm_or_si128(Eq(x, '"'), Eq(x, '\\')));
}

// "<", ">" and "&": bytes the reader passes over in strings that the writer escapes.
inline unsigned HtmlBytes(const char* p) {
  __m128i x = Load(p);
  return Bits(_mm_or_si128(_mm_or_si128(Eq(x, '<'), Eq(x, '>')), Eq(x, '&')));
}

// What the writer looks at: the quote, backslash, controls, "<", ">", "&", and either every
// non-ASCII byte (`valid` false) or only 0xE2, the first byte of U+2028 and U+2029.
template <bool valid>
inline unsigned WriterStops(const char* p) {
  __m128i x = Load(p);
  __m128i m = _mm_or_si128(_mm_or_si128(Eq(x, '"'), Eq(x, '\\')), Controls(x));
  m = _mm_or_si128(m, _mm_or_si128(_mm_or_si128(Eq(x, '<'), Eq(x, '>')), Eq(x, '&')));
  if constexpr (valid) return Bits(_mm_or_si128(m, Eq(x, '\xE2')));
  return Bits(m) | Bits(x);
}
#else
using swar::PackExact;
inline unsigned ReaderStops8(std::uint64_t x) {
  return PackExact(swar::ControlOrHigh(x) | swar::Equal(x, '"') | swar::Equal(x, '\\'));
}
inline unsigned ReaderStops(const char* p) {
  return ReaderStops8(swar::Load(p)) | ReaderStops8(swar::Load(p + 8)) << 8;
}
inline unsigned Backslashes(const char* p) {
  return PackExact(swar::Equal(swar::Load(p), '\\')) | PackExact(swar::Equal(swar::Load(p + 8), '\\')) << 8;
}
struct Classes {
  unsigned backslash, quote, control, space, op;  // op: { } [ ] : ,
  unsigned special;                               // < > & and non-ASCII bytes
};
inline Classes Classify8(std::uint64_t x) {
  using swar::Equal;
  const std::uint64_t folded = x | swar::kOnes * 0x20;  // [ ] as { }
  return Classes{
      PackExact(Equal(x, '\\')),
      PackExact(Equal(x, '"')),
      PackExact(swar::Controls(x)),
      PackExact(Equal(x, ' ') | Equal(x, '\n') | Equal(x, '\t') | Equal(x, '\r')),
      PackExact(Equal(folded, '{') | Equal(folded, '}') | Equal(x, ':') | Equal(x, ',')),
      PackExact(Equal(x, '<') | Equal(x, '>') | Equal(x, '&') | (x & swar::kHigh)),
  };
}
inline Classes Classify(const char* p) {
  const Classes a = Classify8(swar::Load(p)), b = Classify8(swar::Load(p + 8));
  return Classes{a.backslash | b.backslash << 8, a.quote | b.quote << 8, a.control | b.control << 8,
                 a.space | b.space << 8,         a.op | b.op << 8,       a.special | b.special << 8};
}
inline unsigned Differences(const char* a, const char* b) {
  return (PackExact(swar::ZeroBytes(swar::Load(a) ^ swar::Load(b))) |
          PackExact(swar::ZeroBytes(swar::Load(a + 8) ^ swar::Load(b + 8))) << 8) ^
         0xFFFFu;
}
inline unsigned QuotesAndBackslashes(const char* p) {
  std::uint64_t a = swar::Load(p), b = swar::Load(p + 8);
  return PackExact(swar::Equal(a, '"') | swar::Equal(a, '\\')) | PackExact(swar::Equal(b, '"') | swar::Equal(b, '\\'))
                                                                     << 8;
}
inline unsigned HtmlBytes(const char* p) {
  std::uint64_t a = swar::Load(p), b = swar::Load(p + 8);
  return PackExact(swar::Equal(a, '<') | swar::Equal(a, '>') | swar::Equal(a, '&')) |
         PackExact(swar::Equal(b, '<') | swar::Equal(b, '>') | swar::Equal(b, '&')) << 8;
}
template <bool valid>
inline unsigned WriterStops8(std::uint64_t x) {
  std::uint64_t m =
      swar::Equal(x, '"') | swar::Equal(x, '\\') | swar::Equal(x, '<') | swar::Equal(x, '>') | swar::Equal(x, '&');
  if constexpr (valid) return PackExact(m | swar::AnyBelow(x, 0x20) | swar::Equal(x, 0xE2));
  return PackExact(m | swar::ControlOrHigh(x));
}
template <bool valid>
inline unsigned WriterStops(const char* p) {
  return WriterStops8<valid>(swar::Load(p)) | WriterStops8<valid>(swar::Load(p + 8)) << 8;
}
#endif

}  // namespace zorv::json::block

// Sixty-four bytes as one AVX-512 vector (F, BW, VBMI, VBMI2, with PCLMUL and BMI2 beside it),
// compiled into x86-64 builds for Linux and macOS and taken only when block::Wide() says the
// processor has them. Not in Windows builds: MinGW's GCC does not align the stack for 64-byte
// vectors, so a spilled one faults.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32) && !defined(ZORV_JSON_PORTABLE_BLOCKS)
#define ZORV_JSON_WIDE_BLOCKS 1
#define ZORV_JSON_WIDE_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,pclmul,bmi,bmi2,popcnt")
#include <immintrin.h>
#endif

namespace zorv::json::block {

// Whether the check and decoding in place take 64-byte blocks as one vector: the processor has
// the instructions and wide_allowed is set. Always false without ZORV_JSON_WIDE_BLOCKS.
bool Wide();
// Set but in tests, which clear it to run the same cases with the steps (json/testing/widths.h).
extern bool wide_allowed;

// One bit per byte of a 64-byte block for each class the check looks at, lowest bit first.
struct Masks {
  std::uint64_t backslash, quote, control, space, op;  // op: { } [ ] : ,
  std::uint64_t special;                               // < > & and non-ASCII bytes
};

// A 64-byte block as kSize-byte steps.
struct Steps {
  [[gnu::always_inline]] static Masks Classify(const char* p) {
    Masks m{};
    for (int i = 0; i < 64; i += kSize) {
      const Classes c = block::Classify(p + i);
      m.backslash |= std::uint64_t{c.backslash} << i;
      m.quote |= std::uint64_t{c.quote} << i;
      m.control |= std::uint64_t{c.control} << i;
      m.space |= std::uint64_t{c.space} << i;
      m.op |= std::uint64_t{c.op} << i;
      m.special |= std::uint64_t{c.special} << i;
    }
    return m;
  }
  // Each bit of the result is the parity of the bits of `x` at and below it: with `x` the quotes
  // of a block, the bytes inside strings (opening quote included, closing quote not).
  [[gnu::always_inline]] static std::uint64_t PrefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
};

#ifdef ZORV_JSON_WIDE_BLOCKS
// A 64-byte block as one vector; the parity by a carry-less multiplication; and a string's text
// decoded in place a chunk at a time (json/reader.cc). Only code compiled for
// ZORV_JSON_WIDE_TARGET may call these.
struct Vector {
  [[ZORV_JSON_WIDE_TARGET]] static __mmask64 Eq(__m512i x, char c) {
    return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(c));
  }
  [[ZORV_JSON_WIDE_TARGET]] static Masks Classify(const char* p) {
    const __m512i x = _mm512_loadu_si512(p);
    const __m512i folded = _mm512_or_si512(x, _mm512_set1_epi8(0x20));  // [ ] as { }
    return Masks{
        Eq(x, '\\'),
        Eq(x, '"'),
        _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8(0x20)),
        Eq(x, ' ') | Eq(x, '\n') | Eq(x, '\t') | Eq(x, '\r'),
        Eq(folded, '{') | Eq(folded, '}') | Eq(x, ':') | Eq(x, ','),
        Eq(x, '<') | Eq(x, '>') | Eq(x, '&') | _mm512_movepi8_mask(x),
    };
  }
  [[ZORV_JSON_WIDE_TARGET]] static std::uint64_t PrefixXor(std::uint64_t x) {
    const __m128i q = _mm_set_epi64x(0, static_cast<long long>(x));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(q, _mm_set1_epi8(-1), 0)));
  }

  // What a one-character escape stands for, looked up by the seven low bits of the byte after the
  // backslash: the first 128 bytes at `of`, 0 where no such escape exists.
  struct EscapeTable {
    [[ZORV_JSON_WIDE_TARGET]] explicit EscapeTable(const char* of)
        : lo(_mm512_loadu_si512(of)), hi(_mm512_loadu_si512(of + 64)) {}
    __m512i lo, hi;
  };

  // A 64-byte chunk of a string's text while it is decoded in place, loaded once.
  class StringChunk {
   public:
    [[ZORV_JSON_WIDE_TARGET]] explicit StringChunk(const char* p) : x_(_mm512_loadu_si512(p)) {}
    [[ZORV_JSON_WIDE_TARGET]] std::uint64_t Backslashes() const { return Eq(x_, '\\'); }
    [[ZORV_JSON_WIDE_TARGET]] std::uint64_t Quotes() const { return Eq(x_, '"'); }
    [[ZORV_JSON_WIDE_TARGET]] std::uint64_t ControlsAndNonAscii() const {
      return _mm512_cmplt_epu8_mask(x_, _mm512_set1_epi8(0x20)) | _mm512_movepi8_mask(x_);
    }
    // Replaces each byte in `escaped` (a byte after a backslash) by what its escape stands for;
    // false, changing nothing, when one of them is not a one-character escape.
    [[ZORV_JSON_WIDE_TARGET]] bool DecodeEscapes(std::uint64_t escaped, const EscapeTable& table) {
      const __m512i decoded = _mm512_permutex2var_epi8(table.lo, x_, table.hi);
      if (_mm512_mask_cmpeq_epi8_mask(escaped, decoded, _mm512_setzero_si512()) != 0) return false;
      x_ = _mm512_mask_blend_epi8(escaped, x_, decoded);
      return true;
    }
    // Stores the bytes in `keep` packed together at `to` and returns how many they are. A whole
    // vector is stored unless `exact`, which stores only those bytes.
    [[ZORV_JSON_WIDE_TARGET]] int StoreKept(std::uint64_t keep, char* to, bool exact) const {
      const __m512i out = _mm512_maskz_compress_epi8(keep, x_);
      const int kept = __builtin_popcountll(keep);
      if (exact) {
        _mm512_mask_storeu_epi8(to, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(kept)), out);
      } else {
        _mm512_storeu_si512(to, out);
      }
      return kept;
    }

   private:
    __m512i x_;
  };
};
#endif

}  // namespace zorv::json::block
