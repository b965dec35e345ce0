#include "json/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "text/utf8.h"

namespace zorv::json::oracle {

namespace {

void Quote(std::string& out, std::string_view s, bool escape_html) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  while (!s.empty()) {
    const text::DecodedRune d = text::DecodeRune(s);
    const std::string_view bytes = s.substr(0, d.width);
    s.remove_prefix(d.width);
    const char32_t r = d.rune;
    if (r == text::kRuneError && d.width == 1) {
      out += "\\ufffd";
    } else if (r == '"') {
      out += "\\\"";
    } else if (r == '\\') {
      out += "\\\\";
    } else if (r == '\n') {
      out += "\\n";
    } else if (r == '\r') {
      out += "\\r";
    } else if (r == '\t') {
      out += "\\t";
    } else if (r == '\b') {
      out += "\\b";
    } else if (r == '\f') {
      out += "\\f";
    } else if (r < 0x20 || (escape_html && (r == '<' || r == '>' || r == '&'))) {
      out += "\\u00";
      out += kHex[r >> 4];
      out += kHex[r & 15];
    } else if (r == 0x2028) {
      out += "\\u2028";
    } else if (r == 0x2029) {
      out += "\\u2029";
    } else {
      out += bytes;
    }
  }
  out += '"';
}

// The shortest digits that read back as `v` (finite, not zero), and the decimal exponent of the
// first one. For each count of digits in turn, printf's %e gives the nearest such number; where
// doubles are spaced unevenly (at powers of two) a neighbour of it may read back when it does not.
std::pair<std::string, int> ShortestDigits(double v) {
  const double a = std::fabs(v);
  for (int precision = 0;; ++precision) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", precision, a);
    unsigned long long mantissa = 0;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
      if (*p != '.') mantissa = mantissa * 10 + static_cast<unsigned long long>(*p - '0');
    }
    const int scale = std::atoi(p + 1) - precision;  // the value is mantissa * 10^scale
    for (const unsigned long long m : {mantissa, mantissa - 1, mantissa + 1}) {
      if (m == 0) continue;
      char candidate[48];
      std::snprintf(candidate, sizeof candidate, "%llue%d", m, scale);
      if (std::strtod(candidate, nullptr) != a) continue;
      std::string digits = std::to_string(m);
      const int exponent = scale + static_cast<int>(digits.size()) - 1;
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      return {digits, exponent};
    }
  }
}

std::string Number(double v) {
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  const auto [digits, exponent] = ShortestDigits(v);
  std::string out = v < 0 ? "-" : "";
  const double a = std::fabs(v);
  if (a < 1e-6 || a >= 1e21) {
    // d.ddde-7, d.ddde+21: at least one digit of exponent below, two above.
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char e[8];
    std::snprintf(e, sizeof e, exponent < 0 ? "e-%d" : "e+%02d", std::abs(exponent));
    return out + e;
  }
  if (exponent < 0) return out + "0." + std::string(-exponent - 1, '0') + digits;
  const std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_digits) return out + digits + std::string(int_digits - digits.size(), '0');
  return out + digits.substr(0, int_digits) + "." + digits.substr(int_digits);
}

// One open array or object: what is left to write of it, in the order it is written.
struct Open {
  bool object;
  std::vector<std::pair<std::string_view, Value>> items;  // arrays: empty keys
  std::size_t next = 0;
};

}  // namespace

std::string Quote(std::string_view s, Options options) {
  std::string out;
  Quote(out, s, options.escape_html);
  return out;
}

std::string Write(const Value& root, Options options) {
  std::string out;
  std::vector<Open> open;
  const auto new_line = [&] {
    if (!options.indent) return;
    out += '\n';
    out.append(2 * open.size(), ' ');
  };
  // Writes a scalar whole, or opens an array or object.
  const auto start = [&](const Value& v) {
    switch (v.kind()) {
      case Kind::kNull: out += "null"; return;
      case Kind::kBool: out += v.as_bool() ? "true" : "false"; return;
      case Kind::kNumber: out += Number(v.as_number()); return;
      case Kind::kString: Quote(out, v.as_string(), options.escape_html); return;
      case Kind::kArray: {
        Open o{false, {}};
        for (const Value& e : v.elements()) o.items.emplace_back(std::string_view(), e);
        if (o.items.empty()) {
          out += "[]";
          return;
        }
        out += '[';
        open.push_back(std::move(o));
        return;
      }
      case Kind::kObject: {
        std::map<std::string_view, Value> sorted;  // std::string_view orders by unsigned bytes
        for (const Member& m : v.members()) sorted.insert_or_assign(m.key, m.value);
        if (sorted.empty()) {
          out += "{}";
          return;
        }
        out += '{';
        open.push_back(Open{true, {sorted.begin(), sorted.end()}});
        return;
      }
    }
  };
  start(root);
  while (!open.empty()) {
    Open& o = open.back();
    if (o.next == o.items.size()) {
      const char close = o.object ? '}' : ']';
      open.pop_back();
      new_line();
      out += close;
      continue;
    }
    if (o.next > 0) out += ',';
    new_line();
    const auto [key, value] = o.items[o.next++];
    if (o.object) {
      Quote(out, key, options.escape_html);
      out += options.indent ? ": " : ":";
    }
    start(value);  // may open another: o is not used after this
  }
  return out;
}

std::string PrettyPrintOrRaw(std::string_view text) {
  std::string out;
  PrettyPrintOrRaw(text, [&out](std::string_view piece) { out += piece; });
  return out;
}

void PrettyPrintOrRaw(std::string_view text, const Sink& sink) {
  const std::optional<IndentedText> indented = IndentedText::Check(text);
  if (!indented) {
    sink(text);
    return;
  }
  indented->Write(sink);
}

std::string ShownThroughDocument(std::string_view text) {
  const Result<Document> doc = ParseView(text);
  if (!doc.ok()) return std::string(text);
  return Write(doc->root(), {.indent = true, .escape_html = true});
}

}  // namespace zorv::json::oracle
