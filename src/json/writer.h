// Writing compact JSON as Go's encoding/json does: generic objects with their members sorted by
// key bytes, floats in Go's shortest form, Go's string escapes (HTML characters as they are).
//
// Writer builds values member by member in the order given, for messages whose member order is
// fixed: Writer w; w.BeginObject().Key("jsonrpc").String("2.0").Key("id").Int(1)... A tool's
// result is shown by json/printer.h; tests check both against json/testing/oracle.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/escape.h"
#include "json/value.h"

namespace zorv::json {

class Writer {
 public:
  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  // Inside an object, before each member's value.
  Writer& Key(std::string_view key);

  Writer& String(std::string_view s);  // invalid UTF-8 bytes are written as \ufffd
  Writer& Int(std::int64_t v);         // exact
  Writer& Number(double v);            // NaN and infinities fail the writer
  Writer& Bool(bool v);
  Writer& Null();
  // Already-encoded JSON, inserted as given.
  Writer& Raw(std::string_view json);
  // A generic value: objects with members sorted by key, the last of duplicate keys kept
  // (json/document_writer.cc).
  Writer& Write(const Value& v);

  // The text, or the first error ("json: unsupported value: NaN").
  Result<std::string> Finish();

 private:
  void BeforeValue();
  Writer& Open(char bracket);
  Writer& Close(char bracket);

  detail::OutBuf out_;
  std::optional<Error> error_;
  // One entry per open container: whether it has no element yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

}  // namespace zorv::json
