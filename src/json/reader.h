// Reading JSON text into generic values, as Go's json.Unmarshal into an interface value does:
// exactly one value with JSON white space around it; numbers as 64-bit floats (overflow is an
// error, underflow gives 0); invalid UTF-8 and lone surrogate escapes become U+FFFD; nesting
// deeper than 10000 levels is an error. Error texts are Go's ("invalid character 'x' looking for
// beginning of value", "unexpected end of JSON input"); the byte offset travels as ErrorInfo.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/memory.h"
#include "json/value.h"

namespace zorv::json {

// Deepest nesting of arrays and objects accepted.
inline constexpr std::size_t kMaxDepth = 10000;

// Attached to every reading error: where in the text it was found.
struct ErrorInfo : ErrorPayload {
  explicit ErrorInfo(std::size_t o) : offset(o) {}
  std::size_t offset;  // bytes read before the error was noticed
};

// The Document keeps `text` (strings without escapes are not copied).
Result<Document> Parse(std::string text);

// As Parse, but the Document refers to `text`, which must outlive it.
Result<Document> ParseView(std::string_view text);

// As ParseView, for text that is read as a record (json/decode.h) rather than as generic values.
// Go converts only the numbers that land in a record's number fields, so a number beyond the
// range of a 64-bit float is no error here: it reads as an infinity of its sign.
Result<Document> ParseViewForRecord(std::string_view text);

namespace detail {

// What checking a text finds besides whether it is JSON.
struct CheckedText {
  // Each array and object that is not empty, in the order it opens: the offset just past its
  // closing bracket, and how many were recorded before that. A text below 4 GiB has both in one
  // word (the offset in the low half), a larger one in two words in that order. So a text never
  // takes more words here than in a Document's tape.
  Words containers;
  // One bit per byte of the text (word k holds bytes 64k to 64k + 63, lowest bit first), set for
  // the closing quote of each string and for the bytes in strings that the writer does not copy
  // as they stand ("<", ">", "&", non-ASCII bytes, and the "/" or "u" of an escape). So the first
  // bit after a string's opening quote is its closing quote exactly when the string is written as
  // it stands.
  Words string_stops;
  // Whether white space stands between tokens anywhere from the first token to the last one:
  // a compact text is written without a look for it.
  bool spaced = true;
};

// Whether ParseView(text) succeeds, found without building a Document.
bool Check(std::string_view text, CheckedText& checked);
bool OneWordContainers(std::size_t text_size);
// Whether a text below 4 GiB has its containers in one word each: set but in tests, which clear
// it to reach the two-word layout without a text that large.
extern bool one_word_containers_allowed;

// The four hexadecimal digits at `p` (four readable bytes) as a number, or -1 when one is not a
// hexadecimal digit.
int Hex4(const char* p);

// The rune a \uXXXX escape that read `r` stands for, as Go's decoder reads it: `s` is just past
// the escape and `end` ends the text. A high surrogate takes a following \uXXXX low surrogate with
// it (and `s` moves past that); a lone surrogate stands for U+FFFD.
int CombineSurrogates(int r, const char*& s, const char* end);

// Whether the number text [start, end), of the form JSON allows, is beyond the range of a 64-bit
// float, which Go's decoder refuses (below the smallest it reads as zero).
bool BeyondDouble(const char* start, const char* end);

}  // namespace detail

}  // namespace zorv::json
