// JSON's number grammar, for the reader and the check alike (internal to src/json).
#pragma once

namespace zorv::json::detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How the text at `p` reads as a number: an optional minus, an integer part without leading
// zeros, an optional fraction and an optional exponent.
struct NumberText {
  const char* digits;  // past the minus
  const char* point;   // past the integer part: the decimal point, the exponent or the end
  const char* end;     // past the number, or where it breaks the grammar
  const char* error;   // nullptr, or what the reader's syntax error at `end` says ("in numeric literal")
  bool plain_integer;  // no fraction and no exponent
  bool exponent;
};

inline NumberText ScanNumber(const char* p, const char* end) {
  NumberText t{p, p, p, nullptr, true, false};
  const char* s = p;
  if (*s == '-') ++s;
  t.digits = s;
  const auto fail = [&](const char* at, const char* error) {
    t.end = at;
    t.error = error;
    return t;
  };
  if (s == end || !IsDigit(*s)) return fail(s, "in numeric literal");
  if (*s == '0') {
    ++s;
  } else {
    while (s < end && IsDigit(*s)) ++s;
  }
  t.point = s;
  if (s < end && *s == '.') {
    t.plain_integer = false;
    ++s;
    if (s == end || !IsDigit(*s)) return fail(s, "after decimal point in numeric literal");
    while (s < end && IsDigit(*s)) ++s;
  }
  if (s < end && (*s == 'e' || *s == 'E')) {
    t.plain_integer = false;
    t.exponent = true;
    ++s;
    if (s < end && (*s == '+' || *s == '-')) ++s;
    if (s == end || !IsDigit(*s)) return fail(s, "in exponent of numeric literal");
    while (s < end && IsDigit(*s)) ++s;
  }
  t.end = s;
  return t;
}

}  // namespace zorv::json::detail
