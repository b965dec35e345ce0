#include "connect/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace zorv::connect {
namespace {

std::uint32_t Reference(std::uint32_t crc, std::string_view s) {
  return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32(0, ""), 0u);
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, std::string(1000, 'a')), Reference(0, std::string(1000, 'a')));
}

// Every length around the folding's block sizes, at every alignment, whole and in two pieces
// (the second carried on from the first), against zlib's tables.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  std::string data(70000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  const std::size_t lengths[] = {0,   1,   15,  16,  17,  63,  64,   65,   79,    80,
                                 127, 128, 129, 191, 255, 256, 1000, 4097, 65536, 69983};
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n : lengths) {
      const std::string_view s = std::string_view(data).substr(offset, n);
      const std::uint32_t want = Reference(0, s);
      EXPECT_EQ(Crc32(0, s), want) << "offset " << offset << ", length " << n;
      for (std::size_t cut : {std::size_t{1}, std::size_t{64}, n / 2, n > 70 ? n - 70 : 0}) {
        if (cut > n) continue;
        EXPECT_EQ(Crc32(Crc32(0, s.substr(0, cut)), s.substr(cut)), want)
            << "offset " << offset << ", length " << n << ", cut at " << cut;
      }
    }
  }
  // A start other than 0, as a later piece of a stream has.
  EXPECT_EQ(Crc32(0x12345678u, std::string_view(data).substr(3, 5000)),
            Reference(0x12345678u, std::string_view(data).substr(3, 5000)));
}

}  // namespace
}  // namespace zorv::connect
