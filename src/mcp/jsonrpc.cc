/*
 * Translates between JSON-RPC text and Message. Decode parses the text, checks the version tag and
 * picks out the fields, and keeps the document in the message beside the values found in it. The
 * Encode functions build the opposite direction with a json::Writer. RawValue works on the text
 * itself, without parsing, for values that have to go back exactly as they were written.
 */
#include "mcp/jsonrpc.h"

#include <cmath>

#include "json/decode.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zorv::mcp::jsonrpc {
namespace {

// The record name that appears in the error texts about fields of the wrong type.
constexpr std::string_view kRecord = "wireCombined";

// A missing or null id leaves `id` untouched, which in a new Message means std::monostate. Decode
// relies on that to recognise a message without an id.
Status DecodeId(const json::Value& message, Id& id) {
  auto v = message.FindField("id");
  if (!v || v->is_null()) return Status::Ok();
  if (v->is_string()) {
    id = std::string(v->as_string());
  } else if (v->is_number()) {
    double d = v->as_number();
    // Ids beyond the int64 range cannot be ours; keep them distinct from every id we send.
    if (d >= -9.2e18 && d <= 9.2e18) {
      id = static_cast<std::int64_t>(d);
    } else {
      id = std::string("out of range");
    }
  } else {
    return Error("invalid ID type " + std::string(json::KindName(v->kind())));
  }
  return Status::Ok();
}

// Sets `out` only after the whole error object has been read, so a failure halfway leaves no
// partial error behind. A missing code stays at its default.
Status DecodeError(const json::Value& message, std::optional<WireError>& out) {
  auto v = message.FindField("error");
  if (!v || v->is_null()) return Status::Ok();
  if (!v->is_object()) return json::UnmarshalTypeError(v->kind(), kRecord, "error", "WireError");
  WireError e;
  if (auto code = v->FindField("code"); code && !code->is_null()) {
    double d = code->is_number() ? code->as_number() : 0.5;
    // Fractions such as 1.5 are refused. The bound of 9.2e18 lies just below 2^63, about 9.223e18,
    // so the cast that follows cannot overflow.
    if (!code->is_number() || d != std::trunc(d) || std::fabs(d) > 9.2e18) {
      return json::UnmarshalTypeError(code->kind(), "WireError", "code", "int64");
    }
    e.code = static_cast<std::int64_t>(d);
  }
  if (Status st = json::ReadString(*v, "WireError", "message", e.message); !st.ok()) return st;
  if (auto data = v->FindField("data"); data && !data->is_null()) e.data = *data;
  out = std::move(e);
  return Status::Ok();
}

void WriteId(json::Writer& w, const Id& id) {
  if (auto* n = std::get_if<std::int64_t>(&id)) {
    w.Int(*n);
  } else if (auto* s = std::get_if<std::string>(&id)) {
    w.String(*s);
  } else {
    w.Null();
  }
}

std::string Finish(json::Writer& w) {
  // Only strings and integers are written here, which cannot fail.
  auto text = w.Finish();
  return text.ok() ? std::move(text).value() : std::string();
}

// Whether `text` holds an escape of a UTF-16 surrogate (\uD800 to \uDFFF).
bool HasSurrogateEscape(std::string_view text) {
  for (std::size_t i = text.find("\\u"); i != std::string_view::npos; i = text.find("\\u", i + 1)) {
    if (i + 3 < text.size() && (text[i + 2] == 'd' || text[i + 2] == 'D') &&
        std::string_view("89abcdefABCDEF").find(text[i + 3]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::size_t SkipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

// The end of the string that starts at `i` (its opening quote).
std::size_t SkipString(std::string_view t, std::size_t i) {
  // The character after a backslash is skipped unseen, so the escaped quote in "a\"b" does not end
  // the string. A string that never closes gives npos.
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
    } else if (t[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of the value that starts at `i`; nesting is counted, not recursed into.
std::size_t SkipValue(std::string_view t, std::size_t i) {
  // Returns the position just after the value, or npos if the text ends first. The scan checks no
  // syntax: a number or a word simply runs up to a comma, a closing bracket or white space.
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '"') return SkipString(t, i);
  if (t[i] != '{' && t[i] != '[') {
    while (i < t.size() && std::string_view(",}] \t\r\n").find(t[i]) == std::string_view::npos) ++i;
    return i;
  }
  std::size_t depth = 0;
  while (i < t.size()) {
    char c = t[i];
    // Strings are skipped whole so that brackets inside them do not count. In [{"a":"]"}] the
    // depth goes 1, 2, 1, 0 and the quoted bracket is passed over.
    if (c == '"') {
      i = SkipString(t, i);
      if (i == std::string_view::npos) return i;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

// Follows `path` through nested objects and returns the last value as written, quotes included:
// path "result", "requestState" in {"result":{"requestState":"x"}} gives "x" with its quotes. The
// view points into `text`, which must outlive it. Keys are compared in their written form, so one
// spelled with escapes is not found.
std::optional<std::string_view> RawValue(std::string_view text, std::initializer_list<std::string_view> path) {
  std::string_view value = text.substr(SkipSpace(text, 0));
  for (std::string_view key : path) {
    if (value.empty() || value.front() != '{') return std::nullopt;
    std::optional<std::string_view> found;
    std::size_t i = SkipSpace(value, 1);
    while (i < value.size() && value[i] == '"') {
      std::size_t key_end = SkipString(value, i);
      if (key_end == std::string_view::npos) return std::nullopt;
      // key_end is one past the closing quote, so two quotes come off the length: for "id" at i =
      // 1, key_end is 5 and 5 - 1 - 2 leaves 2.
      std::string_view k = value.substr(i + 1, key_end - i - 2);
      i = SkipSpace(value, key_end);
      if (i >= value.size() || value[i] != ':') return std::nullopt;
      i = SkipSpace(value, i + 1);
      std::size_t end = SkipValue(value, i);
      if (end == std::string_view::npos) return std::nullopt;
      // Goes on after a match, so with duplicate keys the last one counts.
      if (k == key) found = value.substr(i, end - i);
      i = SkipSpace(value, end);
      if (i < value.size() && value[i] == ',') i = SkipSpace(value, i + 1);
    }
    if (!found) return std::nullopt;
    value = *found;
  }
  return value;
}

Result<Message> Decode(std::string text) {
  // Only a request state goes back verbatim, so only a message that names one is kept: a large
  // result full of escaped emoji is neither copied nor scanned for surrogates.
  std::string escaped_text =
      text.find("\"requestState\"") != std::string::npos && HasSurrogateEscape(text) ? text : std::string();
  // Moves `text` away, which is why the copy for escaped_text has to be made before this.
  auto doc = json::Parse(std::move(text));
  if (!doc.ok()) return Error::Wrap("unmarshaling jsonrpc message: ", doc.error());
  auto shared = std::make_shared<const json::Document>(std::move(doc).value());
  json::Value root = shared->root();
  if (!root.is_object()) {
    return Error::Wrap("unmarshaling jsonrpc message: ", json::UnmarshalValueError(root.kind(), kRecord));
  }
  Message m;
  m.document = shared;
  std::string version;
  // The reads are chained so that the first failure is the one reported.
  Status st = json::ReadString(root, kRecord, "jsonrpc", version);
  if (st.ok()) st = json::ReadString(root, kRecord, "method", m.method);
  if (st.ok()) st = DecodeError(root, m.error);
  if (!st.ok()) return Error::Wrap("unmarshaling jsonrpc message: ", st.error());
  if (version != "2.0") return Error("invalid message version tag " + version + " expected 2.0");
  if (Status id = DecodeId(root, m.id); !id.ok()) return id.error();
  // Unlike an error or an id, params and result are stored even when they are null, so a response
  // with a null result still has one.
  if (auto p = root.FindField("params")) m.params = *p;
  if (auto r = root.FindField("result")) m.result = *r;
  if (m.method.empty() && std::holds_alternative<std::monostate>(m.id)) return Error("JSON RPC invalid request");
  m.escaped_text = std::move(escaped_text);
  return m;
}

// `params` goes in unescaped and must already be a complete JSON value; the method is escaped by
// the writer.
std::string EncodeRequest(std::int64_t id, std::string_view method, std::string_view params) {
  json::Writer w;
  w.BeginObject().Key("jsonrpc").String("2.0").Key("id").Int(id).Key("method").String(method);
  w.Key("params").Raw(params).EndObject();
  return Finish(w);
}

std::string EncodeNotification(std::string_view method, std::string_view params) {
  json::Writer w;
  w.BeginObject().Key("jsonrpc").String("2.0").Key("method").String(method).Key("params").Raw(params).EndObject();
  return Finish(w);
}

// Writes null for an id that was never set. `result` is inserted raw, under the same condition as
// params in EncodeRequest.
std::string EncodeResult(const Id& id, std::string_view result) {
  json::Writer w;
  w.BeginObject().Key("jsonrpc").String("2.0").Key("id");
  WriteId(w, id);
  w.Key("result").Raw(result).EndObject();
  return Finish(w);
}

// The message passes through String, so quotes and control characters in it are escaped and any
// wording can be given.
std::string EncodeError(const Id& id, std::int64_t code, std::string_view message) {
  json::Writer w;
  w.BeginObject().Key("jsonrpc").String("2.0").Key("id");
  WriteId(w, id);
  w.Key("error").BeginObject().Key("code").Int(code).Key("message").String(message).EndObject().EndObject();
  return Finish(w);
}

}  // namespace zorv::mcp::jsonrpc
