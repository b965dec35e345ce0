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

// How many bytes have their high bit set in `high_bits` (a result of the tests above).
inline int Count(std::uint64_t high_bits) { return static_cast<int>(((high_bits >> 7) * kOnes) >> 56); }

}  // namespace zorv::json::swar
