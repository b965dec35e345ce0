// Reading the JSON body of a Connect error: {"code":..,"message":..,"details":[{"type":..,"value":..}]}.
//
// The body is read as Go's decoder reads it into connect-go's error record: the document must be
// valid JSON; keys match the fields exactly or without regard to letter case, members apply in
// order (the last duplicate winning); other keys are skipped; null leaves a field as it was; and a
// member of another type in a known place makes the whole body unreadable, even when a later
// duplicate would have been fine.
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

}  // namespace zorv::connect
