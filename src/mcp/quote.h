// Go-style %q quoting for the MCP client's error texts, which quote method names, header values
// and server data the way users of Go-built MCP tools know them.
#pragma once

#include <string>
#include <string_view>

namespace zorv::mcp {

// `s` in double quotes with Go's escapes: \" \\ \a \b \f \n \r \t \v, \xNN for other control
// bytes and for bytes that are not UTF-8, \uNNNN / \UNNNNNNNN for characters that do not print.
std::string Quote(std::string_view s);

}  // namespace zorv::mcp
