// Large buffers for the tape and the arena (internal to src/json).
//
// A big document fills tens of megabytes of tape once, front to back, in memory mapped for it
// (the kernel hands out zeroed pages, so nothing here is zero-filled twice). The arena's blocks
// are advised to be huge pages, a fault per 2 MiB; the tape's words are not: where huge pages are
// scarce, the kernel's compaction to make them stalls the faults that ask, by far more than it saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace zorv::json::detail {

// Below this a buffer comes from malloc: small documents should not pay for a mapping.
inline constexpr std::size_t kMapThreshold = 2 << 20;

// At least `bytes` (>= kMapThreshold) of fresh, 2 MiB-aligned anonymous memory; the size actually
// mapped goes to `mapped`. Throws std::bad_alloc.
void* MapLarge(std::size_t bytes, std::size_t& mapped);
void UnmapLarge(void* p, std::size_t mapped);

// The tape's words: a vector without zero-filling.
class Words {
 public:
  Words() = default;
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  ~Words() { Release(); }

  std::uint64_t& operator[](std::size_t i) { return data_[i]; }
  std::uint64_t operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }
  void push_back(std::uint64_t w) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = w;
  }
  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
  }
  void pop_back() { --size_; }

 private:
  void Grow(std::size_t n);
  void Release();

  std::uint64_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped, or 0 when data_ is from malloc
};

}  // namespace zorv::json::detail
