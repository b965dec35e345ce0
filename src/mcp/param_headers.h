// Tool arguments mirrored into HTTP headers, as the stateless revision (2026-07-28) of the
// streamable HTTP transport asks: a property of a tool's input schema annotated with
// "x-mcp-header": "Region" sends its value as "Mcp-Param-Region" too, so that gateways can route
// on it without reading the body. A tool whose annotations break the revision's rules must not be
// offered at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace zorv::mcp {

// One annotated top-level property.
struct ParamHeader {
  std::string property;  // the property's name: "region"
  std::string name;      // the annotation: the header is "Mcp-Param-" + name
  std::string type;      // "string", "integer" or "boolean"
};

// The annotations of a tool's input schema's top-level properties, in the order they stand, or
// the first rule any annotation breaks ("x-mcp-header of property \"a.b\": ..."). Annotations of
// nested properties are checked but not returned: a call has values for top-level properties
// only, so only those are ever sent. Schemas of any depth are walked without recursion, in time
// and memory linear in the schema's size.
Result<std::vector<ParamHeader>> ParamHeaders(const json::Value& input_schema);

// A header value as the revision encodes it: the value itself when it is plain printable ASCII
// without blanks at either end, otherwise "=?base64?<UTF-8 bytes in base64>?=" (values that look
// like that form already, and empty ones, are encoded too).
std::string HeaderValue(std::string_view value);

}  // namespace zorv::mcp
