/*
 * Appends JSON text to out_ as the calls arrive, without building a tree first. Values and keys
 * pass through BeforeValue, which places commas from two pieces of state: the stack empty_ and the
 * flag after_key_. A failed number is remembered in error_ while later calls go on, and Finish
 * reports it.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

namespace zorv::json {

void Writer::BeforeValue() {
  // The key has already placed the comma, so its value only clears the flag. For {"a":1,"b":2},
  // the comma comes from Key("b").
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_.Put(',');
  empty_.back() = false;
}

Writer& Writer::Open(char bracket) {
  BeforeValue();
  out_.Put(bracket);
  empty_.push_back(true);
  return *this;
}

Writer& Writer::Close(char bracket) {
  // The enclosing container was marked non-empty when this one opened, so only the inner entry is
  // dropped. Each End call needs an open container.
  empty_.pop_back();
  out_.Put(bracket);
  return *this;
}

Writer& Writer::BeginObject() { return Open('{'); }
Writer& Writer::BeginArray() { return Open('['); }
Writer& Writer::EndObject() { return Close('}'); }
Writer& Writer::EndArray() { return Close(']'); }

Writer& Writer::Key(std::string_view key) {
  BeforeValue();
  detail::Quote<detail::From::kBytes>(out_, key, false);
  out_.Put(':');
  after_key_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  BeforeValue();
  detail::Quote<detail::From::kBytes>(out_, s, false);
  return *this;
}

Writer& Writer::Int(std::int64_t v) {
  BeforeValue();
  // The longest value, -9223372036854775808, has 20 characters, so the conversion always fits.
  char buf[24];
  out_.Put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
  return *this;
}

Writer& Writer::Number(double v) {
  BeforeValue();
  if (!std::isfinite(v)) {
    if (!error_)
      error_ = Error(std::isnan(v) ? "json: unsupported value: NaN"
                     : v > 0       ? "json: unsupported value: +Inf"
                                   : "json: unsupported value: -Inf");
    return *this;
  }
  out_.Commit(detail::FormatNumberTo(out_.Room(32), v));
  return *this;
}

Writer& Writer::Bool(bool v) {
  BeforeValue();
  out_.Put(v ? "true" : "false");
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_.Put("null");
  return *this;
}

Writer& Writer::Raw(std::string_view json) {
  // The text counts as one value for the commas and is not checked, so it must be one complete
  // JSON value.
  BeforeValue();
  out_.Put(json);
  return *this;
}

Result<std::string> Writer::Finish() {
  if (error_) return *error_;
  return out_.Take();
}

}  // namespace zorv::json
