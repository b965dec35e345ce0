// The oracle for zorv's JSON writers, for tests, fuzzers and benchmarks only (never linked into
// the program): how Go's encoding/json writes a generic value, written plainly and on its own.
// It shares no escaping, number formatting or key sorting with json/writer.h and json/printer.h,
// so that a fault in theirs shows as a difference from it.
#pragma once

#include <string>
#include <string_view>

#include "json/printer.h"
#include "json/value.h"

namespace zorv::json::oracle {

struct Options {
  bool indent = false;       // each element on its own line, two spaces per level, no prefix
  bool escape_html = false;  // "<", ">", "&" as \u003c, \u003e, \u0026
};

// `s` as Go writes a string, quoted (a byte that is not valid UTF-8 as \ufffd).
std::string Quote(std::string_view s, Options options = {});

// `v` as Go writes it: members sorted by key bytes, the last of equal keys kept; floats in the
// shortest form that reads back, as exponent form below 1e-6 and from 1e21; Go's string escapes.
std::string Write(const Value& v, Options options = {});

// What zorv shows for `text` (json/printer.h, not the oracle), collected into one string or handed
// on in pieces: a text that is exactly one JSON value indented, any other as it is.
std::string PrettyPrintOrRaw(std::string_view text);
void PrettyPrintOrRaw(std::string_view text, const Sink& sink);

// What zorv must show for `text`, the long way: the Document read from it written by the oracle,
// indented with HTML escaping; any text that does not read, as it is.
std::string ShownThroughDocument(std::string_view text);

}  // namespace zorv::json::oracle
