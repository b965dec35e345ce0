// Reading the JSON body of a Connect error: {"code":..,"message":..,"details":[{"type":..,"value":..}]}.
//
// This one fixed shape is read by a small strict reader of its own rather than the general JSON
// library, so the Connect runtime depends on nothing but the HTTP layer, and the few rules that
// matter here are visible in one place: the document must be valid JSON; keys match without
// regard to ASCII case (as Go's decoder matches struct fields), the last duplicate winning; other
// keys are skipped; null leaves a field empty; any other type in a known place rejects the body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connect/connect.h"

namespace zorv::connect {

struct WireError {
  std::string code;  // as sent; empty when absent or null
  std::string message;
  std::vector<ErrorDetail> details;  // type URLs completed, values decoded
};

// False when `json` is not such an object (or a detail's value is not base64).
bool ReadWireError(std::string_view json, WireError* out);

// Standard base64, padded or not (chosen by the length, as Connect's binary headers are).
bool DecodeBase64(std::string_view in, std::string* out);

}  // namespace zorv::connect
