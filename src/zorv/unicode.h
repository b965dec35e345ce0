// The few UTF-8 operations zorv's names need, with Go's rules: an invalid byte reads as U+FFFD
// and lower-casing is Unicode's simple case mapping, independent of any locale.
#pragma once

#include <string>
#include <string_view>

namespace zorv::app {

// Decodes the code point at *pos and advances past it; an invalid or truncated sequence reads as
// U+FFFD and advances one byte.
char32_t DecodeRune(std::string_view s, size_t* pos);
void AppendRune(std::string& out, char32_t c);

// Every code point mapped by Unicode's simple lower-case mapping; invalid bytes become U+FFFD.
std::string LowerSimple(std::string_view s);

// The text without leading and trailing Unicode white space.
std::string_view TrimUnicodeSpace(std::string_view s);

// The text in double quotes with Go's escapes (%q).
std::string QuoteGo(std::string_view s);

}  // namespace zorv::app
