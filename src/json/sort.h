// How the writers order an object's members (internal to src/json): by key bytes, the last of
// equal keys kept, as a Go map holds them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace zorv::json::detail {

// Byte order of two keys: negative, zero or positive. Keys are short: a byte loop beats a call
// to memcmp.
inline int CompareKeys(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Objects with at most this many members are sorted by insertion.
inline constexpr std::size_t kInsertionSortMax = 16;

// Sorts an object's members, the elements of `v` from `begin` on, by key bytes, equal keys in the
// text's order, then keeps only the last of equal keys. `key` and `place` read an element's key
// and its position in the text. The few members of a typical object take an insertion sort,
// which also learns whether two keys are equal (every pair that ends up side by side has been
// compared).
template <class T, class Key, class Place>
void SortLastWins(std::vector<T>& v, std::size_t begin, Key key, Place place) {
  if (v.size() - begin < 2) return;
  const auto first = v.begin() + static_cast<std::ptrdiff_t>(begin);
  bool equal_keys = false;
  if (v.size() - begin <= kInsertionSortMax) {
    for (auto it = first + 1; it != v.end(); ++it) {
      const T m = *it;
      auto hole = it;
      for (; hole != first; --hole) {
        const int c = CompareKeys(key(hole[-1]), key(m));
        equal_keys |= c == 0;
        if (c <= 0) break;  // equal keys keep the text's order
        *hole = hole[-1];
      }
      *hole = m;
    }
  } else {
    std::sort(first, v.end(), [&](const T& a, const T& b) {
      const int c = CompareKeys(key(a), key(b));
      return c != 0 ? c < 0 : place(a) < place(b);
    });
    equal_keys = true;
  }
  if (!equal_keys) return;
  std::size_t kept = begin;
  for (std::size_t j = begin; j < v.size(); ++j) {
    if (j + 1 < v.size() && key(v[j + 1]) == key(v[j])) continue;
    v[kept++] = v[j];
  }
  v.resize(kept);
}

}  // namespace zorv::json::detail
