// Base64 in the standard alphabet (A-Z a-z 0-9 + /), read as Go's encoding/base64 reads it, because
// the peers whose payloads zorv checks are judged by that reader: line breaks (CR, LF) are skipped
// wherever they stand, bits left over in the last character are ignored, and the error for the
// first fault is Go's "illegal base64 data at input byte N", N counting every byte of the input.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::text {

enum class Base64Padding {
  kPadded,    // Go's StdEncoding: a short last quantum is completed with "=" or "=="
  kUnpadded,  // Go's RawStdEncoding: no "=" at all; a last quantum of 2 or 3 characters stands alone
};

// The bytes `in` encodes.
Result<std::string> DecodeBase64(std::string_view in, Base64Padding padding);

// `in` in the padded standard form.
std::string EncodeBase64(std::string_view in);

// As DecodeBase64, keeping nothing: for input that must only be well formed.
Status CheckBase64(std::string_view in, Base64Padding padding);

}  // namespace zorv::text
