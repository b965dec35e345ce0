// Character classes and case mapping from Unicode 15.0 (the tables are generated from
// UnicodeData.txt by gen_unicode_tables.py), matching Go's unicode package so that help texts,
// quoting and derived names come out as users of Go-built tools know them.
//
// ToLowerSimple is the Unicode simple case mapping: one code point to one code point, no
// locale, no context (so final sigma is not special and U+0130 maps to plain "i"). It covers
// every script that has case, not only Latin, Greek and Cyrillic.
#pragma once

#include <string>
#include <string_view>

namespace zorv::text {

// Go's unicode.IsPrint / strconv.IsPrint: letters, marks, numbers, punctuation, symbols and
// the ASCII space. Other spaces and all controls and unassigned code points are not printable.
bool IsPrint(char32_t r);

// Go's unicode.IsSpace: '\t', '\n', '\v', '\f', '\r', ' ', U+0085, U+00A0 and the Unicode
// White_Space characters outside Latin-1.
bool IsSpace(char32_t r);

// The simple lower-case mapping of one code point (itself when it has none).
char32_t ToLowerSimple(char32_t r);

// Lower-cases each code point of a UTF-8 text with ToLowerSimple, as Go's strings.ToLower:
// an invalid byte becomes U+FFFD; pure ASCII input is lowered byte by byte.
std::string ToLowerSimple(std::string_view s);

// Removes trailing (leading and trailing) Unicode white space; decoding stops at an invalid
// byte, which is kept, as with Go's strings.TrimRightFunc(s, unicode.IsSpace).
std::string_view TrimRightSpace(std::string_view s);
std::string_view TrimSpace(std::string_view s);

}  // namespace zorv::text
