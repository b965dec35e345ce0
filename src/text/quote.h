// Go-style quoting of texts for messages: the "%q" and "%#q" verbs of Go's fmt, which the
// command-line error texts and help reports are written with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv::text {

// %q of a string (Go's strconv.Quote): double quotes, backslash escapes for '"', '\\',
// \a \b \f \n \r \t \v, \xNN for other controls and invalid bytes, \uNNNN / \UNNNNNNNN for
// code points that are not printable; printable non-ASCII stays as it is.
std::string Quote(std::string_view s);

// %q of a single character (Go's strconv.QuoteRune): 'x', '\'', '\n', '\u00a0'.
// A byte given as a rune is the code point of the same number (0xC3 quotes as 'Ã').
std::string QuoteRune(char32_t r);

// Go's strconv.CanBackquote: one line of valid UTF-8 without back-quotes, controls other than
// tab, DEL or a byte-order mark.
bool CanBackquote(std::string_view s);

// %#q of a string: `s` in back-quotes when CanBackquote allows, otherwise Quote(s).
std::string QuoteBackOrDouble(std::string_view s);

// %#q of a list of strings: "[", the items as QuoteBackOrDouble separated by blanks, "]".
std::string QuoteBackList(const std::vector<std::string>& items);

}  // namespace zorv::text
