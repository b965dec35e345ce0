/*
 * Gives the tape's words their memory, from malloc below kMapThreshold and from a mapping at or
 * above it. Grow fills the new buffer before Release gives back the old one, and `mapped_` records
 * which way that has to be done.
 */
#include "json/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace zorv::json::detail {

namespace {
constexpr std::size_t kHuge = 2 << 20;
}

void* MapLarge(std::size_t bytes, std::size_t& mapped) {
  // Rounding up and the extra huge page below must not wrap around (a 32-bit size_t is small).
  if (bytes > SIZE_MAX - 2 * kHuge) throw std::bad_alloc();
  // The mask works because kHuge is a power of two: 2097153 bytes become 4194304.
  std::size_t size = (bytes + kHuge - 1) & ~(kHuge - 1);
  void* p = platform::MapMemory(size, kHuge);
  if (p == nullptr) throw std::bad_alloc();
  mapped = size;
  return p;
}

void UnmapLarge(void* p, std::size_t mapped) { platform::UnmapMemory(p, mapped); }

void Words::Grow(std::size_t n) {
  constexpr std::size_t kMaxWords = SIZE_MAX / sizeof(std::uint64_t);
  if (n > kMaxWords) throw std::bad_alloc();
  // Grows by half, so a full buffer of 1000 words asked for 1001 gets 1500. Near the limit it
  // takes kMaxWords instead, which keeps the byte count below from overflowing.
  std::size_t capacity = std::max(n, capacity_ < kMaxWords / 3 * 2 ? capacity_ + capacity_ / 2 : kMaxWords);
  std::size_t bytes = capacity * sizeof(std::uint64_t);
  std::uint64_t* data;
  std::size_t mapped = 0;
  if (bytes >= kMapThreshold) {
    data = static_cast<std::uint64_t*>(MapLarge(bytes, mapped));
    capacity = mapped / sizeof(std::uint64_t);
  } else {
    data = static_cast<std::uint64_t*>(std::malloc(bytes));
    if (!data) throw std::bad_alloc();
  }
  // On the first growth `data_` is null, which memcpy must not be given even for zero bytes.
  if (size_) std::memcpy(data, data_, size_ * sizeof(std::uint64_t));
  Release();
  data_ = data;
  capacity_ = capacity;
  mapped_ = mapped;
}

void Words::Release() {
  if (mapped_) {
    UnmapLarge(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  mapped_ = 0;
}

}  // namespace zorv::json::detail
