/*
 * Puts an MCP server's elicitation request to the person at a terminal and turns the reply into
 * result JSON. answerElicitation chooses by mode: askForm has readForm turn the schema into Field
 * records before anything is printed, asks them through askField, shows a review and lets
 * contentJSON write the accepted answers, while askURL shows an address and opens it only after
 * consent. Typed text passes parse, which gives it a type, then check, which applies the field's
 * limits; schema defaults meet the same check. Decline and cancel are ordinary Elicited results,
 * but an interrupt comes back as an Error.
 */
#include "zorv/elicit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <variant>
#include <vector>

#include "base/interrupt.h"
#include "http/url.h"
#include "json/escape.h"
#include "json/writer.h"
#include "platform/platform.h"
#include "text/quote.h"
#include "text/utf8.h"
#include "text/visible.h"

namespace zorv::app {

// Tests standard input (0) and standard error (2), the two streams a prompt uses. Standard output
// is not tested, so it may be redirected without stopping the prompts.
bool canPrompt() { return platform::IsTerminal(0) && platform::IsTerminal(2); }

// Takes the environment and PATH lookups as functions, so the choice depends on the arguments
// alone. A desktop without a usable program leaves the switch and gets the default UrlOpener.
UrlOpener chooseOpener(platform::Desktop desktop, const std::function<std::optional<std::string>(const char*)>& getenv,
                       const std::function<bool(const std::string&)>& onPath) {
  auto set = [&](const char* name) {
    std::optional<std::string> v = getenv(name);
    // A variable that is set but empty counts as not set, so DISPLAY="" does not pass for a
    // graphical session.
    return v && !v->empty();
  };
  switch (desktop) {
    case platform::Desktop::kWindows: return {UrlOpener::Kind::kAssociation, ""};
    case platform::Desktop::kMac:
      if (onPath("open")) return {UrlOpener::Kind::kProgram, "open"};
      break;
    case platform::Desktop::kFreedesktop:
      // Without a graphical session xdg-open falls back to a text browser in this very terminal,
      // which would fight the prompt for it.
      if ((set("DISPLAY") || set("WAYLAND_DISPLAY")) && onPath("xdg-open")) {
        return {UrlOpener::Kind::kProgram, "xdg-open"};
      }
      break;
  }
  return {};
}

platform::LineRead ProcessTerminal::readLine(std::string& line) { return platform::ReadInputLine(line); }

// Prompts go to standard error, which keeps them out of whatever the program writes to standard
// output.
std::ostream& ProcessTerminal::out() { return std::cerr; }

// Returns false when no opener exists or starting one fails; askURL then asks the person to open
// the address by hand.
bool ProcessTerminal::open(const std::string& url) {
  UrlOpener opener = chooseOpener(platform::ThisDesktop(), platform::Getenv, platform::OnPath);
  switch (opener.kind) {
    // The URL is a separate list element, not text joined into one command string.
    case UrlOpener::Kind::kProgram: return platform::StartProgram({opener.program, url});
    case UrlOpener::Kind::kAssociation: return platform::OpenByAssociation(url);
    case UrlOpener::Kind::kByHand: break;
  }
  return false;
}

namespace {

// ---- The form a schema describes

struct Choice {
  // What goes into the result JSON; the title is for display and for matching typed words.
  std::string value;
  std::string title;  // as shown; the value when the schema gives no title
};

using Answer = std::variant<std::string, double, bool, std::vector<std::string>>;

// One question of the form. The type fixes which Answer alternative belongs to it: a string for
// kString and kOne, a double for kNumber and kInteger, a bool for kBoolean, a vector of strings
// for kMany. check reads answers on that assumption, so a new type needs matching cases in
// fallbackOf, parse, check and hint.
struct Field {
  enum class Type { kString, kNumber, kInteger, kBoolean, kOne, kMany };
  std::string name;
  std::string title;
  std::string description;
  Type type = Type::kString;
  bool required = false;
  std::string format;  // kString: "", "email", "uri", "date", "date-time"
  std::optional<double> minimum, maximum;
  std::optional<std::size_t> minLength, maxLength;  // kString: characters; kMany: choices
  std::vector<Choice> choices;
  std::optional<Answer> fallback;  // the schema's default, when it passes the field's own checks
};

// An empty property name means the problem concerns the form as a whole, and the "property" part
// is left out.
Error formError(std::string_view property, std::string_view problem) {
  std::string text = "the form cannot be asked: ";
  if (!property.empty()) text += "property " + text::Quote(property) + ": ";
  text += problem;
  return Error(std::move(text));
}

// A missing key and a value of another type both give "", so callers cannot tell them apart: a
// schema with "type": 5 is reported as having no type.
std::string stringOr(const json::Value& schema, std::string_view key) {
  auto v = schema.Find(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// A keyword that must be a number when present.
Status readNumber(const json::Value& schema, std::string_view name, std::string_view key, std::optional<double>& out) {
  auto v = schema.Find(key);
  // A null keyword counts as absent and leaves `out` untouched, so the field simply has no such
  // limit.
  if (!v || v->is_null()) return Status::Ok();
  if (!v->is_number()) return formError(name, std::string(key) + " is not a number");
  out = v->as_number();
  return Status::Ok();
}

// Reads the limit as a double first, then narrows it to a whole count.
Status readCount(const json::Value& schema, std::string_view name, std::string_view key,
                 std::optional<std::size_t>& out) {
  std::optional<double> n;
  if (Status s = readNumber(schema, name, key, n); !s.ok()) return s;
  if (!n) return Status::Ok();
  // This must come before the cast, because converting a double that size_t cannot hold is
  // undefined. 3.0 passes and becomes 3; -1, 2.5 and 2e9 are refused.
  if (*n < 0 || *n != std::floor(*n) || *n > 1e9) return formError(name, std::string(key) + " is not a count");
  out = static_cast<std::size_t>(*n);
  return Status::Ok();
}

// Choices given as [{"const": v, "title": t}, ...] (oneOf, items.anyOf).
Status readTitledChoices(const json::Value& list, std::string_view name, std::vector<Choice>& out) {
  // An empty list is refused as well, since the person would have nothing to choose from.
  if (!list.is_array() || list.elements().begin() == list.elements().end())
    return formError(name, "its choices are not a list of options");
  for (json::Value option : list.elements()) {
    auto value = option.Find("const");
    if (!value || !value->is_string()) return formError(name, "a choice has no string \"const\"");
    std::string title = stringOr(option, "title");
    // Without a title, or with an empty one, the value itself is shown, so the list never lacks
    // text that the schema could supply.
    out.push_back({std::string(value->as_string()), title.empty() ? std::string(value->as_string()) : title});
  }
  return Status::Ok();
}

// Pairs values with display names by position. With values a, b, c and names "A", 5, the titles
// become "A", "b", "c": the second name is not a string and the third is missing, so both fall
// back to the value.
Status readEnum(const json::Value& values, const std::optional<json::Value>& names, std::string_view name,
                std::vector<Choice>& out) {
  if (!values.is_array() || values.elements().begin() == values.elements().end())
    return formError(name, "\"enum\" is not a list of choices");
  std::vector<std::string> titles;
  if (names && names->is_array()) {
    // A name that is not a string is kept as "" instead of being skipped; skipping it would shift
    // each later name onto the wrong value.
    for (json::Value t : names->elements()) titles.emplace_back(t.is_string() ? t.as_string() : "");
  }
  std::size_t i = 0;
  for (json::Value v : values.elements()) {
    if (!v.is_string()) return formError(name, "a choice in \"enum\" is not a string");
    std::string title = i < titles.size() && !titles[i].empty() ? titles[i] : std::string(v.as_string());
    out.push_back({std::string(v.as_string()), std::move(title)});
    ++i;
  }
  return Status::Ok();
}

// Declared early because fallbackOf needs it, while its definition sits with the other answer
// checks below.
std::string check(const Field& f, const Answer& a);

// Converts a schema default to the alternative that f.type calls for. A default of the wrong type
// gives nullopt and does not fail the form; the question is then asked without a value in
// brackets.
std::optional<Answer> fallbackOf(const Field& f, const json::Value& v) {
  std::optional<Answer> a;
  switch (f.type) {
    case Field::Type::kString:
    case Field::Type::kOne:
      if (v.is_string()) a = std::string(v.as_string());
      break;
    case Field::Type::kNumber:
    case Field::Type::kInteger:
      if (v.is_number()) a = v.as_number();
      break;
    case Field::Type::kBoolean:
      if (v.is_bool()) a = v.as_bool();
      break;
    case Field::Type::kMany:
      if (v.is_array()) {
        std::vector<std::string> list;
        for (json::Value e : v.elements()) {
          // One element that is not a string drops the whole default, so a partial list is never
          // offered.
          if (!e.is_string()) return std::nullopt;
          list.emplace_back(e.as_string());
        }
        a = std::move(list);
      }
      break;
  }
  // A default that the field would refuse from the person is not offered to them either.
  if (a && !check(f, *a).empty()) return std::nullopt;
  return a;
}

// Builds a Field from one property schema, or fails with a message naming the property. Anything
// the form cannot ask for is an error here, which stops the whole form before the first question.
Result<Field> readField(std::string_view name, const json::Value& schema) {
  Field f;
  f.name = std::string(name);
  if (!schema.is_object()) return formError(name, "its schema is not an object");
  f.title = stringOr(schema, "title");
  f.description = stringOr(schema, "description");
  std::string type = stringOr(schema, "type");
  auto oneOf = schema.Find("oneOf");
  auto enumValues = schema.Find("enum");
  // The order of these tests matters: a string schema with both "oneOf" and "enum" takes its
  // choices from "oneOf", and only one with neither becomes free text with a format and length
  // limits.
  if (type == "string" && oneOf) {
    f.type = Field::Type::kOne;
    if (Status s = readTitledChoices(*oneOf, name, f.choices); !s.ok()) return s.error();
  } else if (type == "string" && enumValues) {
    f.type = Field::Type::kOne;
    if (Status s = readEnum(*enumValues, schema.Find("enumNames"), name, f.choices); !s.ok()) return s.error();
  } else if (type == "string") {
    f.format = stringOr(schema, "format");
    // An unknown format is refused, not ignored; check would otherwise accept text that was never
    // tested against it.
    if (!f.format.empty() && f.format != "email" && f.format != "uri" && f.format != "date" &&
        f.format != "date-time") {
      return formError(name, "format " + text::Quote(f.format) + " is not one zorv can check");
    }
    if (Status s = readCount(schema, name, "minLength", f.minLength); !s.ok()) return s.error();
    if (Status s = readCount(schema, name, "maxLength", f.maxLength); !s.ok()) return s.error();
  } else if (type == "number" || type == "integer") {
    f.type = type == "number" ? Field::Type::kNumber : Field::Type::kInteger;
    if (Status s = readNumber(schema, name, "minimum", f.minimum); !s.ok()) return s.error();
    if (Status s = readNumber(schema, name, "maximum", f.maximum); !s.ok()) return s.error();
  } else if (type == "boolean") {
    f.type = Field::Type::kBoolean;
  } else if (type == "array") {
    f.type = Field::Type::kMany;
    auto items = schema.Find("items");
    if (!items || !items->is_object()) return formError(name, "a list without \"items\" choices");
    // "anyOf" is preferred when both are present. The "enum" form also needs items of type
    // "string", while "anyOf" options are tested one by one for a string "const".
    if (auto anyOf = items->Find("anyOf")) {
      if (Status s = readTitledChoices(*anyOf, name, f.choices); !s.ok()) return s.error();
    } else if (auto values = items->Find("enum"); values && stringOr(*items, "type") == "string") {
      if (Status s = readEnum(*values, std::nullopt, name, f.choices); !s.ok()) return s.error();
    } else {
      return formError(name, "a list whose items are not string choices (\"enum\" or \"anyOf\")");
    }
    // The list limits share the length members; check and countText then treat them as a number of
    // choices.
    if (Status s = readCount(schema, name, "minItems", f.minLength); !s.ok()) return s.error();
    if (Status s = readCount(schema, name, "maxItems", f.maxLength); !s.ok()) return s.error();
  } else if (type.empty()) {
    return formError(name, "it has no \"type\"");
  } else {
    return formError(name, "type " + text::Quote(type) + " is not one a form can ask for");
  }
  // Has to come last: fallbackOf runs check, which needs the type, choices, format and limits
  // already in place. Read earlier, a default of 200 would get past a maximum of 100.
  if (auto d = schema.Find("default")) f.fallback = fallbackOf(f, *d);
  return f;
}

// Produces the fields in the order in which the schema first names them, which is also the order
// of the questions. Absent or null "properties" gives an empty form, and askForm still shows its
// review.
Result<std::vector<Field>> readForm(const json::Value& schema) {
  if (!schema.is_object()) return formError("", "the requested schema is not an object");
  if (std::string type = stringOr(schema, "type"); type != "object") {
    return formError("", "the requested schema's type is " + text::Quote(type) + ", not \"object\"");
  }
  std::vector<Field> fields;
  if (auto properties = schema.Find("properties"); properties && !properties->is_null()) {
    if (!properties->is_object()) return formError("", "\"properties\" is not an object");
    for (json::Member m : properties->members()) {
      // The last of duplicate names wins, in the place of the first.
      auto same = [&](const Field& f) { return f.name == m.key; };
      if (std::any_of(fields.begin(), fields.end(), same)) continue;
      // The schema is looked up by name instead of being taken from the member in hand, so a
      // repeated name gets the value that Find settles on, while the skip above keeps its first
      // position.
      Result<Field> f = readField(m.key, *properties->Find(m.key));
      if (!f.ok()) return f.error();
      fields.push_back(std::move(*f));
    }
  }
  // Runs after all properties are read, because a required name must match a field that exists.
  // Naming the same field twice just sets the flag again.
  if (auto required = schema.Find("required"); required && !required->is_null()) {
    if (!required->is_array()) return formError("", "\"required\" is not a list of names");
    for (json::Value r : required->elements()) {
      auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == r.as_string(); });
      if (!r.is_string() || it == fields.end()) {
        return formError(r.as_string(), "it is required but the schema does not describe it");
      }
      it->required = true;
    }
  }
  return fields;
}

// ---- Checking answers

bool digits(std::string_view s, std::size_t pos, std::size_t n) {
  // Keeps the range inside the text, so callers can ask about positions past the end and get
  // false. With n of 0 the answer is true, which is why callers that pass a whole word also test
  // that it is not empty.
  if (pos + n > s.size()) return false;
  return std::all_of(s.begin() + pos, s.begin() + pos + n, [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits() to have accepted the same range; other characters would yield a meaningless
// value. Callers pass at most five digits, so the int cannot overflow.
int number(std::string_view s, std::size_t pos, std::size_t n) {
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// RFC 3339 full-date: YYYY-MM-DD, a day that exists.
bool isDate(std::string_view s) {
  // The size test comes first and makes the direct reads of s[4] and s[7] valid.
  if (s.size() != 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) {
    return false;
  }
  int y = number(s, 0, 4), m = number(s, 5, 2), d = number(s, 8, 2);
  // February is listed with 29 days so that the table lets the 29th through; the leap test below
  // then decides. 2000-02-29 passes because 2000 divides by 400, and 1900-02-29 fails because 1900
  // divides by 100 but not by 400.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d <= 28 || leap;
}

// RFC 3339 date-time: full-date "T" HH:MM:SS[.fraction] ("Z" / +HH:MM / -HH:MM).
bool isDateTime(std::string_view s) {
  // Twenty characters is the shortest form: ten for the date, one "T", eight for the time and one
  // "Z". This minimum also makes the fixed positions read below valid.
  if (s.size() < 20 || !isDate(s.substr(0, 10)) || (s[10] != 'T' && s[10] != 't')) return false;
  std::string_view t = s.substr(11);
  if (!digits(t, 0, 2) || t[2] != ':' || !digits(t, 3, 2) || t[5] != ':' || !digits(t, 6, 2)) return false;
  // Seconds may be 60, which RFC 3339 allows for a leap second.
  if (number(t, 0, 2) > 23 || number(t, 3, 2) > 59 || number(t, 6, 2) > 60) return false;
  // Position 8 is just after HH:MM:SS. For "12:30:00.5+02:00" the fraction moves i from 8 to 10,
  // and the rest, "+02:00", is tested as the zone.
  std::size_t i = 8;
  if (i < t.size() && t[i] == '.') {
    std::size_t start = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // A point needs at least one digit after it, so "12:30:00.Z" is refused.
    if (i == start) return false;
  }
  std::string_view zone = t.substr(i);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
         digits(zone, 4, 2) && number(zone, 1, 2) <= 23 && number(zone, 4, 2) <= 59;
}

bool hasBlankOrControl(std::string_view s) {
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
  // would count as blanks.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

// An address as mail systems take it: one "@" between a local part and a domain of non-empty
// labels, no blanks.
bool isEmail(std::string_view s) {
  std::size_t at = s.find('@');
  // Refuses a missing "@", an empty local part and a second "@".
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view domain = s.substr(at + 1);
  if (domain.empty() || hasBlankOrControl(s) || domain.front() == '.' || domain.back() == '.') return false;
  // Two dots in a row would mean an empty label. The domain needs no dot at all, so "a@b" passes.
  return domain.find("..") == std::string_view::npos;
}

// An absolute URI: a scheme (a letter, then letters, digits, "+", "-", ".") and ":", then no blanks.
bool isURI(std::string_view s) {
  std::size_t colon = s.find(':');
  // Something must stand on both sides of the colon: "mailto:x" passes, while "http:" and ":x" do
  // not.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == s.size() || hasBlankOrControl(s)) return false;
  auto schemeChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  bool letter = (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
  return letter && std::all_of(s.begin(), s.begin() + colon, schemeChar);
}

std::string formatNumber(double v) {
  char buf[32];
  return std::string(buf, json::detail::FormatNumberTo(buf, v));
}

// Gives "" when neither bound is set; callers use it only after finding at least one.
std::string rangeText(const std::optional<double>& lo, const std::optional<double>& hi) {
  if (lo && hi) return "from " + formatNumber(*lo) + " to " + formatNumber(*hi);
  if (lo) return "at least " + formatNumber(*lo);
  if (hi) return "at most " + formatNumber(*hi);
  return "";
}

std::string countText(const std::optional<std::size_t>& lo, const std::optional<std::size_t>& hi,
                      std::string_view unit) {
  auto n = [](std::size_t v) { return std::to_string(v); };
  if (lo && hi) return n(*lo) + " to " + n(*hi) + " " + std::string(unit);
  if (lo) return "at least " + n(*lo) + " " + std::string(unit);
  if (hi) return "at most " + n(*hi) + " " + std::string(unit);
  return "";
}

// What is wrong with `a` for `f`, or "".
std::string check(const Field& f, const Answer& a) {
  // Each std::get needs the alternative that fits f.type and throws std::bad_variant_access on
  // another. parse and fallbackOf both keep to that pairing.
  switch (f.type) {
    case Field::Type::kString: {
      const std::string& s = std::get<std::string>(a);
      // Length comes from text::RuneCount, not s.size(), so a letter that takes several bytes in
      // UTF-8 is not counted several times against the limits.
      std::size_t n = text::RuneCount(s);
      if ((f.minLength && n < *f.minLength) || (f.maxLength && n > *f.maxLength)) {
        return "the text must have " + countText(f.minLength, f.maxLength, "characters");
      }
      if (f.format == "email" && !isEmail(s)) return "that is not an email address";
      if (f.format == "uri" && !isURI(s)) return "that is not an absolute URI (scheme:rest, no blanks)";
      if (f.format == "date" && !isDate(s)) return "that is not a date written YYYY-MM-DD";
      if (f.format == "date-time" && !isDateTime(s)) {
        return "that is not a date and time written YYYY-MM-DDTHH:MM:SS with Z or an offset such as +02:00";
      }
      return "";
    }
    case Field::Type::kNumber:
    case Field::Type::kInteger: {
      double v = std::get<double>(a);
      // An integer is judged by value, not spelling: 3.0 and 1e3 pass, 3.5 does not.
      if (f.type == Field::Type::kInteger && v != std::floor(v)) return "that is not a whole number";
      if ((f.minimum && v < *f.minimum) || (f.maximum && v > *f.maximum)) {
        return "the number must be " + rangeText(f.minimum, f.maximum);
      }
      return "";
    }
    case Field::Type::kBoolean: return "";
    case Field::Type::kOne: {
      const std::string& s = std::get<std::string>(a);
      // parse yields only values from the list, so this test matters for schema defaults, which
      // can name anything.
      bool known = std::any_of(f.choices.begin(), f.choices.end(), [&](const Choice& c) { return c.value == s; });
      return known ? "" : "that is not one of the choices";
    }
    case Field::Type::kMany: {
      const auto& list = std::get<std::vector<std::string>>(a);
      for (const std::string& s : list) {
        if (std::none_of(f.choices.begin(), f.choices.end(), [&](const Choice& c) { return c.value == s; })) {
          return "that is not a list of the choices";
        }
      }
      // Counts the list entries after each has been found among the choices. With minItems 2 and
      // no maximum, a single choice gives "choose at least 2 of them".
      if ((f.minLength && list.size() < *f.minLength) || (f.maxLength && list.size() > *f.maxLength)) {
        return "choose " + countText(f.minLength, f.maxLength, "of them");
      }
      return "";
    }
  }
  return "";
}

// A number as a person writes it in decimal: [+-]digits[.digits][e[+-]digits], or .5.
std::optional<double> parseDecimal(std::string_view s) {
  // The grammar is checked by hand before the conversion because strtod also takes forms such as
  // "inf", "nan" and "0x10", which are not decimal numbers.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
  // have none and fail.
  std::size_t mantissa = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
  }
  if (mantissa == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent needs at least one digit. digits() also covers the end of the text, so "1e" and
    // "1e+" are refused without reading past it.
    if (!digits(s, i, 1)) return std::nullopt;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  if (i != s.size()) return std::nullopt;
  // A string_view need not end in a null character, which the C-style conversion needs, hence the
  // copy.
  std::string text(s);
  double v = platform::StrtodC(text.c_str(), nullptr);
  // A well-formed number can still be too large: "1e999" becomes infinity, which JSON cannot
  // express, so it is refused here.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Returns a view into the caller's text, which must outlive it. Only blanks and tabs are removed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only and leaves other bytes alone, so UTF-8 text stays intact whatever the
// locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// A choice given by its number in the list, its value or its title.
std::optional<std::string> pick(const Field& f, std::string_view word) {
  // A word of one to five digits is always read as a position, never as a value. With the values
  // 10, 20 and 30, typing "2" picks 20, while typing "20" is past the end and picks nothing. The
  // length limit also keeps number() from overflowing; longer digit words are compared as text
  // below.
  if (digits(word, 0, word.size()) && !word.empty() && word.size() < 6) {
    int n = number(word, 0, word.size());
    if (n >= 1 && static_cast<std::size_t>(n) <= f.choices.size()) return f.choices[n - 1].value;
    return std::nullopt;
  }
  // All values are tried before any title, so a word that is one choice's value and another's
  // title picks the former.
  for (const Choice& c : f.choices) {
    if (c.value == word) return c.value;
  }
  for (const Choice& c : f.choices) {
    if (c.title == word) return c.value;
  }
  return std::nullopt;
}

// The typed text as an answer to `f`, or what is wrong with it.
std::variant<Answer, std::string> parse(const Field& f, std::string_view typed) {
  // Only settles the type and the choice; length, range and count limits are left to check, which
  // the caller must run next. Wrapping results in Answer keeps a text answer apart from the plain
  // string that carries a problem.
  switch (f.type) {
    // Text is kept exactly as typed, with leading and trailing blanks, whereas the other types
    // ignore them.
    case Field::Type::kString: return Answer(std::string(typed));
    case Field::Type::kNumber:
    case Field::Type::kInteger:
      if (auto v = parseDecimal(trim(typed))) return Answer(*v);
      return std::string(f.type == Field::Type::kInteger ? "that is not a whole number" : "that is not a number");
    case Field::Type::kBoolean: {
      std::string w = lower(trim(typed));
      if (w == "y" || w == "yes" || w == "true") return Answer(true);
      if (w == "n" || w == "no" || w == "false") return Answer(false);
      return std::string("answer y or n");
    }
    case Field::Type::kOne:
      if (auto v = pick(f, trim(typed))) return Answer(*v);
      return std::string("that is not one of the choices; type its number");
    case Field::Type::kMany: {
      // One flag per choice, so repeats collapse and the result follows the schema's order, not
      // the typing order. For the values a, b, c, typing "3, 1 3" sets the third and first flags
      // and gives a, c.
      std::vector<bool> chosen(f.choices.size());
      std::string_view rest = typed;
      while (!rest.empty()) {
        // A blank separates words just as a comma does, so a value or title that contains either
        // can be picked only by its number.
        std::size_t end = rest.find_first_of(", \t");
        std::string_view word = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A comma followed by a blank leaves an empty word between them, which is passed over.
        if (word.empty()) continue;
        std::optional<std::string> v = pick(f, word);
        if (!v) return "\"" + std::string(word) + "\" is not one of the choices; type their numbers";
        for (std::size_t i = 0; i < f.choices.size(); ++i) chosen[i] = chosen[i] || f.choices[i].value == *v;
      }
      std::vector<std::string> list;
      for (std::size_t i = 0; i < f.choices.size(); ++i) {
        if (chosen[i]) list.push_back(f.choices[i].value);
      }
      return Answer(std::move(list));
    }
  }
  return std::string();
}

// ---- Showing

std::string titleOf(const Field& f, const std::string& value) {
  for (const Choice& c : f.choices) {
    if (c.value == value) return c.title;
  }
  return value;
}

// Turns an answer back into display text. Choices appear under their titles although the answer
// holds their values, and an empty list gets its own wording to differ from a field that was left
// out.
std::string show(const Field& f, const Answer& a) {
  if (auto* s = std::get_if<std::string>(&a)) return f.type == Field::Type::kOne ? titleOf(f, *s) : *s;
  if (auto* d = std::get_if<double>(&a)) return formatNumber(*d);
  if (auto* b = std::get_if<bool>(&a)) return *b ? "yes" : "no";
  std::string out;
  for (const std::string& v : std::get<std::vector<std::string>>(a)) {
    if (!out.empty()) out += ", ";
    out += titleOf(f, v);
  }
  return out.empty() ? "(none chosen)" : out;
}

std::string label(const Field& f) {
  // The name is added in parentheses only when the title differs from it, as in "Your age (age)";
  // otherwise the name stands alone.
  return f.title.empty() || f.title == f.name ? f.name : f.title + " (" + f.name + ")";
}

std::string hint(const Field& f) {
  std::string h;
  switch (f.type) {
    case Field::Type::kString:
      if (f.format == "email") h = "an email address";
      if (f.format == "uri") h = "a URI such as https://example.com/";
      if (f.format == "date") h = "a date, YYYY-MM-DD";
      if (f.format == "date-time") h = "a date and time, YYYY-MM-DDTHH:MM:SSZ";
      if (h.empty()) h = "text";
      if (f.minLength || f.maxLength) h += ", " + countText(f.minLength, f.maxLength, "characters");
      return h;
    case Field::Type::kNumber:
    case Field::Type::kInteger:
      h = f.type == Field::Type::kNumber ? "a number" : "a whole number";
      if (f.minimum || f.maximum) h += ", " + rangeText(f.minimum, f.maximum);
      return h;
    case Field::Type::kBoolean: return "y or n";
    case Field::Type::kOne: return "one choice: its number";
    case Field::Type::kMany:
      h = "choices: their numbers, separated by commas";
      if (f.minLength || f.maxLength) h += ", " + countText(f.minLength, f.maxLength, "of them");
      return h;
  }
  return h;
}

// Writes `text` indented by two blanks on every line.
void indented(std::ostream& out, std::string_view text) {
  // Empty text prints nothing, and a newline at the end adds no blank line: "a\nb\n" gives two
  // lines. Indenting each line keeps a server's text apart from the prompts, which start at the
  // margin.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    out << "  " << text.substr(0, end) << '\n';
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// ---- Reading

struct Typed {
  enum class Kind { kText, kDecline, kCancel, kInterrupted };
  Kind kind = Kind::kText;
  std::string text;
};

// The common reader for questions and reviews, so ":decline" and ":cancel" work at each of them.
// End of input counts as a cancel.
Typed readTyped(PromptTerminal& terminal) {
  std::string line;
  switch (terminal.readLine(line)) {
    case platform::LineRead::kInterrupted: return {Typed::Kind::kInterrupted, ""};
    case platform::LineRead::kEnd: return {Typed::Kind::kCancel, ""};
    case platform::LineRead::kLine: break;
  }
  std::string_view word = trim(line);
  if (word == ":decline") return {Typed::Kind::kDecline, ""};
  if (word == ":cancel") return {Typed::Kind::kCancel, ""};
  // A doubled colon at the very start loses one, after the commands have been compared:
  // "::decline" becomes the text ":decline" and does not end the form.
  if (line.rfind("::", 0) == 0) line.erase(0, 1);
  // Returns the untrimmed line, because blanks are part of a text answer; callers trim where they
  // need to.
  return {Typed::Kind::kText, line};
}

Error interrupted() {
  // The signal travels inside the error as a PromptInterrupted, so a caller can tell an interrupt
  // from other failures.
  int signal = base::Interrupted();
  return Error("interrupted", std::make_shared<const PromptInterrupted>(signal));
}

// Meant for the kinds that stop a prompt. kText must be handled before the call, since it would
// come out as a cancel.
Result<Elicited> ended(Typed::Kind kind) {
  if (kind == Typed::Kind::kInterrupted) return interrupted();
  return Elicited{kind == Typed::Kind::kDecline ? Elicited::Action::kDecline : Elicited::Action::kCancel, ""};
}

// Asks one field until its answer passes. `current` is the answer so far (or the default) and
// becomes the new one; nullopt leaves the field out. Returns the kind that ended the form early,
// or kText when the field is answered.
Typed::Kind askField(const Field& f, std::optional<Answer>& current, std::ostream& out, PromptTerminal& terminal) {
  out << label(f) << (f.required ? " (required)" : "") << ": " << hint(f) << '\n';
  if (!f.description.empty()) indented(out, f.description);
  for (std::size_t i = 0; i < f.choices.size(); ++i) {
    out << "  " << i + 1 << ") " << f.choices[i].title << '\n';
  }
  // Each refused answer prints its reason and comes back here, so the prompt and the current value
  // are shown again.
  for (;;) {
    if (current) out << '[' << show(f, *current) << "] ";
    out << "> " << std::flush;
    Typed typed = readTyped(terminal);
    if (typed.kind != Typed::Kind::kText) return typed.kind;
    std::string_view text = typed.text;
    // Tested before parse, so it works for each field type and is not taken as text.
    if (trim(text) == ":none") {
      if (!f.required) {
        // Removes a schema default as well as an earlier answer, so the field is missing from the
        // result.
        current.reset();
        return Typed::Kind::kText;
      }
      if (f.type != Field::Type::kMany) {
        out << "  This field is required.\n";
        continue;
      }
      // A required list may still be empty, when its count allows.
      if (std::string problem = check(f, Answer(std::vector<std::string>{})); !problem.empty()) {
        out << "  " << problem << ".\n";
        continue;
      }
      current = Answer(std::vector<std::string>{});
      return Typed::Kind::kText;
    }
    // For a text field only a truly empty line means "keep what is there"; a line of blanks is an
    // answer. For the other types blanks alone count as Enter.
    if (trim(text).empty() && (f.type != Field::Type::kString || text.empty())) {
      // With a current value Enter keeps it; without one an optional field stays left out.
      if (current || !f.required) return Typed::Kind::kText;
      out << "  This field is required.\n";
      continue;
    }
    auto parsed = parse(f, text);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
      out << "  " << *problem << ".\n";
      continue;
    }
    Answer answer = std::get<Answer>(std::move(parsed));
    if (std::string problem = check(f, answer); !problem.empty()) {
      out << "  " << problem << ".\n";
      continue;
    }
    // Stored only after parse and check have both accepted it, so a failed attempt leaves the
    // earlier answer in place.
    current = std::move(answer);
    return Typed::Kind::kText;
  }
}

std::string contentJSON(const std::vector<Field>& fields, const std::vector<std::optional<Answer>>& answers) {
  // Sorts indexes instead of the fields, because answers match fields by position and moving one
  // list alone would break the pairs. Fields named b, a give the order 1, 0. readForm lets no name
  // in twice, so the order is unambiguous.
  std::vector<std::size_t> order(fields.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fields[a].name < fields[b].name; });
  json::Writer w;
  w.BeginObject();
  for (std::size_t i : order) {
    // A field that was left out gets no key at all, not a null.
    if (!answers[i]) continue;
    w.Key(fields[i].name);
    const Answer& a = *answers[i];
    if (auto* s = std::get_if<std::string>(&a)) {
      w.String(*s);
    } else if (auto* d = std::get_if<double>(&a)) {
      w.Number(*d);
    } else if (auto* b = std::get_if<bool>(&a)) {
      w.Bool(*b);
    } else {
      w.BeginArray();
      for (const std::string& v : std::get<std::vector<std::string>>(a)) w.String(v);
      w.EndArray();
    }
  }
  w.EndObject();
  return std::move(w.Finish()).value();  // only finite numbers are answers
}

void header(std::ostream& out, std::string_view server, std::string_view asks, std::string_view message) {
  out << "The MCP server " << text::Quote(server) << ' ' << asks << ":\n";
  indented(out, message);
}

}  // namespace

Result<Elicited> askForm(std::string_view server, std::string_view message, const json::Value& requestedSchema,
                         PromptTerminal& terminal) {
  Result<std::vector<Field>> form = readForm(requestedSchema);
  if (!form.ok()) return form.error();
  const std::vector<Field>& fields = *form;
  // Everything printed below passes through this buffer, including titles and messages supplied by
  // the server. Writing to terminal.out() directly would bypass it.
  text::VisibleControlsBuf visible(terminal.out().rdbuf());
  std::ostream out(&visible);
  header(out, server, "asks for input", message);
  out << "Answer each question and press Enter; Enter alone takes the value in [brackets] or leaves out an\n"
         "optional field, \":none\" leaves out one that has a value. \":decline\" refuses the request, \":cancel\"\n"
         "or end of input (Ctrl-D) dismisses it. You review the answers before they are sent.\n";
  std::vector<std::optional<Answer>> answers;
  answers.reserve(fields.size());
  // Starts each answer from the schema's default, or empty. The list stays parallel to `fields`,
  // and askField changes its entry in place.
  for (const Field& f : fields) answers.push_back(f.fallback);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (Typed::Kind k = askField(fields[i], answers[i], out, terminal); k != Typed::Kind::kText) return ended(k);
  }
  // The review repeats after each change or unknown word. Answers leave this function only through
  // the accept branch; the other exits carry no content.
  for (;;) {
    out << "Your answers for " << text::Quote(server) << ":\n";
    if (fields.empty()) out << "  (the form has no fields)\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out << "  " << i + 1 << ". " << label(fields[i]) << ": "
          << (answers[i] ? show(fields[i], *answers[i]) : std::string("(left out)")) << '\n';
    }
    out << "Send them? a = accept and send, d = decline, c = cancel"
        << (fields.empty() ? "" : ", or a field's number to change it") << ": " << std::flush;
    Typed typed = readTyped(terminal);
    if (typed.kind != Typed::Kind::kText) return ended(typed.kind);
    std::string word = lower(trim(typed.text));
    if (word == "a" || word == "accept") return Elicited{Elicited::Action::kAccept, contentJSON(fields, answers)};
    if (word == "d" || word == "decline") return Elicited{Elicited::Action::kDecline, ""};
    if (word == "c" || word == "cancel") return Elicited{Elicited::Action::kCancel, ""};
    // Up to five digits are read as a field number, which keeps number() within an int. Zero or a
    // number past the last field falls through to the reminder below.
    if (digits(word, 0, word.size()) && !word.empty() && word.size() < 6) {
      std::size_t n = static_cast<std::size_t>(number(word, 0, word.size()));
      if (n >= 1 && n <= fields.size()) {
        if (Typed::Kind k = askField(fields[n - 1], answers[n - 1], out, terminal); k != Typed::Kind::kText) {
          return ended(k);
        }
        // Goes back to print the whole review again, so the person accepts the list as it stands
        // after the change.
        continue;
      }
    }
    out << "  Type a, d, c" << (fields.empty() ? "" : " or a field's number") << ".\n";
  }
}

Result<Elicited> askURL(std::string_view server, std::string_view message, std::string_view url,
                        PromptTerminal& terminal) {
  if (url.empty()) return Error("the request to open a web page has no URL");
  text::VisibleControlsBuf visible(terminal.out().rdbuf());
  std::ostream out(&visible);
  // An address that does not parse is not an error: it is shown with no host, `web` stays false,
  // and the person can still deal with it by hand.
  Result<http::Url> parsed = http::ParseUrl(url);
  std::string host = parsed.ok() ? parsed->host : "";
  std::string scheme = parsed.ok() ? parsed->scheme : "";
  bool web = (scheme == "http" || scheme == "https") && !host.empty();
  header(out, server, "asks you to open a web page", message);
  out << "  URL:  " << url << '\n';
  out << "  Host: " << (host.empty() ? "(none)" : host) << '\n';
  bool punycode = false;
  // Visits each label of the host. For "a.xn--b.test" the starts are 0, 2 and 8, and the second
  // matches. When no dot is left, std::min turns npos into the host's size, so start moves past it
  // and the loop ends; an empty host takes one harmless turn.
  for (std::size_t start = 0; start <= host.size();) {
    std::size_t end = std::min(host.find('.', start), host.size());
    punycode = punycode || lower(host.substr(start, 4)).rfind("xn--", 0) == 0;
    start = end + 1;
  }
  if (punycode) {
    out << "Warning: the host is written in punycode (\"xn--\"); it may stand for letters that imitate another "
           "name.\n";
  }
  // The percent sign is included because a percent escape can stand for a character outside ASCII.
  // The cast keeps high bytes from comparing as negative where char is signed.
  if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '%'; })) {
    out << "Warning: the host has characters outside plain ASCII; they may imitate another name.\n";
  }
  if (parsed.ok() && !parsed->userinfo.empty()) {
    out << "Warning: the URL has a user name before the host; the page is on the host shown above.\n";
  }
  if (!web) out << "Warning: this is not an http or https address; zorv will not open it.\n";
  out << "zorv has not opened or fetched it. Open it? y = accept, n = decline, c = cancel: " << std::flush;
  for (;;) {
    Typed typed = readTyped(terminal);
    if (typed.kind != Typed::Kind::kText) return ended(typed.kind);
    std::string word = lower(trim(typed.text));
    if (word == "n" || word == "no" || word == "d" || word == "decline")
      return Elicited{Elicited::Action::kDecline, ""};
    if (word == "c" || word == "cancel") return Elicited{Elicited::Action::kCancel, ""};
    // Only an explicit yes leaves the loop toward opening. Enter alone or an unknown word asks
    // again.
    if (word == "y" || word == "yes" || word == "a" || word == "accept") break;
    out << "Type y, n or c: " << std::flush;
  }
  // The `web` test comes first, so open is never called for another scheme or a missing host. A
  // false from open leads to the same request to open it by hand.
  if (web && terminal.open(std::string(url))) {
    out << "Opened in your browser.\n";
  } else {
    out << "Open the URL above in your browser.\n";
  }
  out << "Press Enter when you are done there, to go on: " << std::flush;
  std::string line;
  // Reads the line directly, not through readTyped, so any line, even ":decline", means the person
  // is done. End of input still cancels, although the page may already be open.
  switch (terminal.readLine(line)) {
    case platform::LineRead::kInterrupted: return interrupted();
    case platform::LineRead::kEnd: return Elicited{Elicited::Action::kCancel, ""};
    case platform::LineRead::kLine: break;
  }
  // Content stays empty for a web page, which makes elicitResultJSON leave out the "content" key.
  return Elicited{Elicited::Action::kAccept, ""};
}

// Validates the request and hands it on. An absent or empty mode, or one that is not a string, is
// treated as a form.
Result<Elicited> answerElicitation(std::string_view server, const json::Value& params, PromptTerminal& terminal) {
  if (!params.is_object()) return Error("the elicitation request has no parameters");
  std::string mode = stringOr(params, "mode");
  std::string message = stringOr(params, "message");
  // A missing "url" arrives as "" and is refused by askURL before anything is shown.
  if (mode == "url") return askURL(server, message, stringOr(params, "url"), terminal);
  if (!mode.empty() && mode != "form")
    return Error("the elicitation mode " + text::Quote(mode) + " is not one zorv knows");
  auto schema = params.Find("requestedSchema");
  if (!schema) return formError("", "the request has no requestedSchema");
  return askForm(server, message, *schema, terminal);
}

std::string elicitResultJSON(const Elicited& answer) {
  switch (answer.action) {
    case Elicited::Action::kAccept:
      // A form always supplies content, at least "{}" when it has no answers, so this case belongs
      // to web pages.
      if (answer.content.empty()) return R"({"action":"accept"})";
      // The content is inserted as it is, without quoting, so it must already be complete JSON, as
      // contentJSON produces it.
      return R"({"action":"accept","content":)" + answer.content + "}";
    case Elicited::Action::kDecline: return R"({"action":"decline"})";
    case Elicited::Action::kCancel: break;
  }
  return R"({"action":"cancel"})";
}

}  // namespace zorv::app
