// Small helpers for reading records (what Go calls structs) out of generic values with the rules
// of Go's decoder, which the peers zorv talks to follow: field names match exactly or without
// regard to letter case, null leaves a field as it was, and a value of the wrong kind is an error
// that names the record, the field and the type expected.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace zorv::json {

// "json: cannot unmarshal <kind> into field <record>.<field> of type <want>".
Error UnmarshalTypeError(Kind got, std::string_view record, std::string_view field, std::string_view want);
// "json: cannot unmarshal <kind> into value of type <record>", for a record that is not an object.
Error UnmarshalValueError(Kind got, std::string_view record);

// Reads a string field of `object` into `out` when present and not null.
Status ReadString(const Value& object, std::string_view record, std::string_view field, std::string& out);
Status ReadBool(const Value& object, std::string_view record, std::string_view field, bool& out);

// Checks the kind of a field that is kept as a generic value: absent and null always pass.
Status CheckKind(const Value& object, std::string_view record, std::string_view field, Kind want,
                 std::string_view want_name);

}  // namespace zorv::json
