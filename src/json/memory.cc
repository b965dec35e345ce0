#include "json/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace zorv::json::detail {

namespace {
constexpr std::size_t kHuge = 2 << 20;
}

void* MapLarge(std::size_t bytes, std::size_t& mapped) {
  // Rounding up and the extra huge page below must not wrap around (a 32-bit size_t is small).
  if (bytes > SIZE_MAX - 2 * kHuge) throw std::bad_alloc();
  std::size_t size = (bytes + kHuge - 1) & ~(kHuge - 1);
  // Over-map by one huge page and trim, so that the start is aligned whatever the kernel picks.
  std::size_t span = size + kHuge;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto base = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t start = (base + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
  if (start > base) munmap(raw, start - base);
  if (base + span > start + size) munmap(reinterpret_cast<void*>(start + size), base + span - start - size);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);  // advice only: failure is harmless
#endif
  mapped = size;
  return reinterpret_cast<void*>(start);
}

void UnmapLarge(void* p, std::size_t mapped) { munmap(p, mapped); }

void AdviseHuge(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(std::uintptr_t{kHuge} - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void Words::Grow(std::size_t n) {
  constexpr std::size_t kMaxWords = SIZE_MAX / sizeof(std::uint64_t);
  if (n > kMaxWords) throw std::bad_alloc();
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
