/*
 * Decides at run time whether text may be taken in 64-byte vectors.
 */
#include "json/swar.h"

namespace zorv::json::block {

bool wide_allowed = true;

#ifdef ZORV_JSON_WIDE_BLOCKS
bool Wide() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                          __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("bmi2");
  // The processor is asked once, but the flag is read on each call, so changing it takes effect at
  // the next call.
  return has && wide_allowed;
}
#else
bool Wide() { return false; }
#endif

}  // namespace zorv::json::block
