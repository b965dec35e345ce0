// Readers for flag values, with the syntax and the error texts of Go's strconv and
// encoding/csv, because flag errors quote the reader's reason verbatim
// ("strconv.ParseInt: parsing \"abc\": invalid syntax").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::cli {

// 1 t T true True TRUE / 0 f F false False FALSE; anything else is invalid syntax.
Result<bool> ParseBool(std::string_view s);

// A signed 64-bit integer in Go's base-0 syntax: optional sign, then decimal digits, or the
// prefixes 0x/0X, 0o/0O, 0b/0B, or a leading 0 for octal; single underscores between digits
// and after a prefix. Errors: "invalid syntax" or "value out of range".
Result<int64_t> ParseInt64(std::string_view s);

// A 64-bit float in Go's syntax: decimal or hexadecimal (0x1p-3, exponent required)
// notation with the same underscore rule, or inf/infinity (signed) and nan in any letter case.
// Correctly rounded; a finite text too large in magnitude is "value out of range"; a text too
// small rounds to zero without error.
Result<double> ParseFloat64(std::string_view s);

// The items of one comma-separated record: the empty text gives no items; otherwise the first
// record of the text (empty lines before it skipped, a quoted field may span lines; the rest
// is ignored). Errors read like Go's encoding/csv:
// "parse error on line 1, column 2: bare \" in non-quoted-field".
Result<std::vector<std::string>> ReadCSVRecord(std::string_view s);

// The items of `s` split at every comma (no quoting, as Go's strings.Split), each read by `parse`;
// the first item it refuses fails the whole text with its reason. The empty text is one empty
// item, which every number reader refuses.
template <class T>
Result<std::vector<T>> ParseEach(std::string_view s, Result<T> (*parse)(std::string_view)) {
  std::vector<T> out;
  for (;;) {
    const std::size_t comma = s.find(',');
    auto item = parse(s.substr(0, comma));
    if (!item.ok()) return item.error();
    out.push_back(*item);
    if (comma == std::string_view::npos) return out;
    s.remove_prefix(comma + 1);
  }
}

}  // namespace zorv::cli
