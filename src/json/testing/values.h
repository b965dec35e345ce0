// Whole values in one call, for tests, fuzzers and benchmarks only (the program never includes
// this): a value's compact text, Go's float form as a string and a container's size. zorv itself
// writes through json::Writer into the message it builds, and walks containers as it reads them.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "json/escape.h"
#include "json/value.h"
#include "json/writer.h"

namespace zorv::json::testing {

// `v` as compact JSON text, as json::Writer::Write writes it.
inline Result<std::string> Write(const Value& v) {
  Writer w;
  w.Write(v);
  return w.Finish();
}

// Go's float form of a finite `v`, as json::Writer::Number writes it.
inline std::string FormatNumber(double v) {
  char buf[32];
  return std::string(buf, detail::FormatNumberTo(buf, v));
}

// Number of elements or members (duplicates counted); 0 for scalars.
inline std::size_t Size(const Value& v) {
  std::size_t n = 0;
  for ([[maybe_unused]] Value e : v.elements()) ++n;
  for ([[maybe_unused]] const Member& m : v.members()) ++n;
  return n;
}

}  // namespace zorv::json::testing
