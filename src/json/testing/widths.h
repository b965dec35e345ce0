// For tests of the check and of decoding in place: each case runs with 64-byte blocks taken as one
// AVX-512 vector and with sixteen-byte steps (json/swar.h). Where the build has the vector code
// but the processor lacks the instructions, the vector run is skipped, saying so, rather than
// passing on the steps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/swar.h"

namespace zorv::json::testing {

class Widths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    block::wide_allowed = GetParam();
    if (GetParam() && !block::Wide()) {
      GTEST_SKIP() << "this processor lacks one of AVX-512 F, BW, VBMI, VBMI2, PCLMUL and BMI2";
    }
  }
  void TearDown() override { block::wide_allowed = true; }
};

inline std::vector<bool> WidthsBuilt() {
#ifdef ZORV_JSON_WIDE_BLOCKS
  return {true, false};
#else
  return {false};
#endif
}

inline std::string WidthName(const ::testing::TestParamInfo<bool>& p) { return p.param ? "Vector" : "Steps"; }

}  // namespace zorv::json::testing

#define ZORV_JSON_BOTH_WIDTHS(suite)                                                                 \
  INSTANTIATE_TEST_SUITE_P(Blocks, suite, ::testing::ValuesIn(::zorv::json::testing::WidthsBuilt()), \
                           ::zorv::json::testing::WidthName)
