// Conversions between UTF-8 and the UTF-16 of Windows' wide-character interfaces, with Go's
// conventions: a lone surrogate and every byte that starts no valid UTF-8 sequence become U+FFFD.
// Portable, so that they are tested everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv::platform {

std::string Utf16ToUtf8(std::u16string_view s);

// UTF-8 written in pieces, as UTF-16: a sequence cut between two pieces is kept back until the
// rest arrives, so that a character split by a write shows whole.
class Utf8ToUtf16Stream {
 public:
  std::u16string Convert(std::string_view piece);

 private:
  std::string pending_;  // an incomplete sequence from the end of the last piece
};

// Splits a Windows command line (as UTF-8) into arguments as Go's runtime does: blanks and tabs
// separate arguments, double quotes group them, backslashes escape only the double quotes that
// follow them, and "" inside quotes is a literal quote that also ends the quoted part.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace zorv::platform
