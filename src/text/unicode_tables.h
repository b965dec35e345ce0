// Internal: the generated tables behind unicode.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorv::text::tables {

struct RuneRange {
  char32_t lo, hi;
};

// Code points lo, lo+stride, ..., hi map to themselves plus delta.
struct CaseRun {
  char32_t lo, hi;
  int32_t stride;
  int32_t delta;
};

extern const RuneRange kPrint[];
extern const std::size_t kPrintSize;
extern const CaseRun kLower[];
extern const std::size_t kLowerSize;

}  // namespace zorv::text::tables
