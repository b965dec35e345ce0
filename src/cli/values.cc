#include "cli/values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/platform.h"
#include "text/quote.h"

namespace zorv::cli {

namespace {

// The texts of Go's strconv.NumError.
Error SyntaxError(std::string_view func, std::string_view s) {
  return Error("strconv." + std::string(func) + ": parsing " + text::Quote(s) + ": invalid syntax");
}

Error RangeError(std::string_view func, std::string_view s) {
  return Error("strconv." + std::string(func) + ": parsing " + text::Quote(s) + ": value out of range");
}

char Lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Underscores may only separate digits (a base prefix counts as a digit), never lead or trail.
bool UnderscoreOK(std::string_view s) {
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i]) || (hex && Lower(s[i]) >= 'a' && Lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class UintStatus { kOk, kSyntax, kRange };

// Go's ParseUint(s, 0, 64) without the error texts.
UintStatus ParseUint64(std::string_view s, uint64_t& n) {
  n = 0;
  if (s.empty()) return UintStatus::kSyntax;
  const std::string_view s0 = s;
  uint64_t base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const uint64_t cutoff = max / base + 1;
  bool underscores = false;
  for (char c : s) {
    uint64_t d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (IsDigit(c)) {
      d = static_cast<uint64_t>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<uint64_t>(Lower(c) - 'a') + 10;
    } else {
      return UintStatus::kSyntax;
    }
    if (d >= base) return UintStatus::kSyntax;
    // Overflow is reported as soon as it happens, before the rest of the text is looked at.
    if (n >= cutoff) {
      n = max;
      return UintStatus::kRange;
    }
    n *= base;
    uint64_t n1 = n + d;
    if (n1 < n) {
      n = max;
      return UintStatus::kRange;
    }
    n = n1;
  }
  if (underscores && !UnderscoreOK(s0)) return UintStatus::kSyntax;
  return UintStatus::kOk;
}

// Go's readFloat: checks the syntax of a decimal or hexadecimal float at the start of `s` and
// returns how many bytes it spans (0 when there is none), noting whether it is hexadecimal.
std::size_t ScanFloat(std::string_view s, bool& hex) {
  std::size_t i = 0;
  bool underscores = false;
  hex = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  char exp_char = 'e';
  if (i + 2 < s.size() && s[i] == '0' && Lower(s[i + 1]) == 'x') {
    i += 2;
    exp_char = 'p';
    hex = true;
  }
  bool saw_dot = false, saw_digits = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
    } else if (c == '.') {
      if (saw_dot) break;
      saw_dot = true;
    } else if (IsDigit(c) || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw_digits = true;
    } else {
      break;
    }
  }
  if (!saw_digits) return 0;
  if (i < s.size() && Lower(s[i]) == exp_char) {
    ++i;
    if (i >= s.size()) return 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    if (i >= s.size() || !IsDigit(s[i])) return 0;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') underscores = true;
    }
  } else if (hex) {
    return 0;  // a hexadecimal float needs its p exponent
  }
  if (underscores && !UnderscoreOK(s.substr(0, i))) return 0;
  return i;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != b[i]) return false;
  }
  return true;
}

// inf, infinity (optionally signed) and nan, in any letter case, as the whole text.
bool SpecialFloat(std::string_view s, double& value) {
  std::string_view body = s;
  const bool has_sign = !body.empty() && (body[0] == '+' || body[0] == '-');
  const double sign = has_sign && body[0] == '-' ? -1 : 1;
  if (has_sign) body.remove_prefix(1);
  if (EqualFoldASCII(body, "inf") || EqualFoldASCII(body, "infinity")) {
    value = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  // A sign goes with infinity only.
  if (!has_sign && EqualFoldASCII(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

}  // namespace

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return SyntaxError("ParseBool", s);
}

Result<int64_t> ParseInt64(std::string_view s) {
  constexpr std::string_view kFunc = "ParseInt";
  if (s.empty()) return SyntaxError(kFunc, s);
  std::string_view digits = s;
  bool neg = false;
  if (digits[0] == '+') {
    digits.remove_prefix(1);
  } else if (digits[0] == '-') {
    neg = true;
    digits.remove_prefix(1);
  }
  uint64_t un;
  UintStatus status = ParseUint64(digits, un);
  if (status == UintStatus::kSyntax) return SyntaxError(kFunc, s);
  const uint64_t cutoff = uint64_t{1} << 63;
  if (!neg && un >= cutoff) return RangeError(kFunc, s);
  if (neg && un > cutoff) return RangeError(kFunc, s);
  if (neg) return static_cast<int64_t>(0 - un);
  return static_cast<int64_t>(un);
}

Result<double> ParseFloat64(std::string_view s) {
  constexpr std::string_view kFunc = "ParseFloat";
  double special;
  if (SpecialFloat(s, special)) return special;
  bool hex;
  if (s.empty() || ScanFloat(s, hex) != s.size()) return SyntaxError(kFunc, s);

  // The syntax is Go's; the conversion (correctly rounded, like Go's) is the C library's.
  std::string clean;
  clean.reserve(s.size());
  for (char c : s) {
    if (c != '_') clean += c;
  }
  errno = 0;
  char* end = nullptr;
  double value = platform::StrtodC(clean.c_str(), &end);
  if (end != clean.c_str() + clean.size()) return SyntaxError(kFunc, s);
  if (errno == ERANGE && std::isinf(value)) return RangeError(kFunc, s);
  return value;  // underflow rounds towards zero without error, as in Go
}

namespace {

// Go's encoding/csv reader, reduced to reading the first record with the default settings
// (comma separator, no comments, strict quotes). Line and column numbers count from 1;
// columns count bytes.
class CSVReader {
 public:
  explicit CSVReader(std::string_view input) : input_(input) {}

  Result<std::vector<std::string>> ReadRecord();

 private:
  struct Line {
    std::string text;
    bool eof;  // nothing at all was read
  };

  // One line including its "\n"; "\r\n" becomes "\n" and a "\r" right before the end of input
  // is dropped, as Go's reader does.
  Line ReadLine() {
    ++num_line_;
    if (pos_ >= input_.size()) return {"", true};
    std::size_t nl = input_.find('\n', pos_);
    std::string line;
    if (nl == std::string_view::npos) {
      line = std::string(input_.substr(pos_));
      pos_ = input_.size();
      if (!line.empty() && line.back() == '\r') line.pop_back();
    } else {
      line = std::string(input_.substr(pos_, nl + 1 - pos_));
      pos_ = nl + 1;
    }
    std::size_t n = line.size();
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
      line.erase(n - 2, 1);
    }
    return {std::move(line), false};
  }

  static std::size_t LengthNL(std::string_view s) { return !s.empty() && s.back() == '\n' ? 1 : 0; }

  Error ParseError(int start_line, int line, std::size_t column, std::string_view what) {
    std::string text;
    if (start_line != line) {
      text = "record on line " + std::to_string(start_line) + "; ";
    }
    text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    text += what;
    return Error(std::move(text));
  }

  std::string_view input_;
  std::size_t pos_ = 0;
  int num_line_ = 0;
};

constexpr std::string_view kErrBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kErrQuote = "extraneous or missing \" in quoted-field";

Result<std::vector<std::string>> CSVReader::ReadRecord() {
  // Skip empty lines.
  Line read;
  for (;;) {
    read = ReadLine();
    if (read.eof) return Error("EOF");
    if (read.text.size() == LengthNL(read.text)) continue;
    break;
  }
  std::string owned = std::move(read.text);
  std::string_view line = owned;
  const int rec_line = num_line_;
  int pos_line = num_line_;
  std::size_t pos_col = 1;
  std::vector<std::string> fields;

  for (;;) {
    if (line.empty() || line[0] != '"') {
      std::size_t i = line.find(',');
      std::string_view field = line;
      if (i != std::string_view::npos) {
        field = field.substr(0, i);
      } else {
        field = field.substr(0, field.size() - LengthNL(field));
      }
      if (std::size_t j = field.find('"'); j != std::string_view::npos) {
        return ParseError(rec_line, num_line_, pos_col + j, kErrBareQuote);
      }
      fields.emplace_back(field);
      if (i != std::string_view::npos) {
        line.remove_prefix(i + 1);
        pos_col += i + 1;
        continue;
      }
      return fields;
    }
    // Quoted field.
    std::string field;
    line.remove_prefix(1);
    pos_col += 1;
    for (;;) {
      std::size_t i = line.find('"');
      if (i != std::string_view::npos) {
        field.append(line.substr(0, i));
        line.remove_prefix(i + 1);
        pos_col += i + 1;
        if (!line.empty() && line[0] == '"') {
          field += '"';
          line.remove_prefix(1);
          pos_col += 1;
        } else if (!line.empty() && line[0] == ',') {
          line.remove_prefix(1);
          pos_col += 1;
          fields.push_back(std::move(field));
          break;  // next field
        } else if (LengthNL(line) == line.size()) {
          fields.push_back(std::move(field));
          return fields;
        } else {
          return ParseError(rec_line, num_line_, pos_col - 1, kErrQuote);
        }
      } else if (!line.empty()) {
        // The field goes on past the end of this line.
        field.append(line);
        pos_col += line.size();
        owned = ReadLine().text;  // the end of input shows as an empty line, handled below
        line = owned;
        if (!line.empty()) {
          ++pos_line;
          pos_col = 1;
        }
      } else {
        // Input ended inside the quotes.
        return ParseError(rec_line, pos_line, pos_col, kErrQuote);
      }
    }
  }
}

}  // namespace

Result<std::vector<std::string>> ReadCSVRecord(std::string_view s) {
  if (s.empty()) return std::vector<std::string>{};
  return CSVReader(s).ReadRecord();
}

}  // namespace zorv::cli
