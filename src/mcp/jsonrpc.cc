#include "mcp/jsonrpc.h"

#include <cmath>

#include "json/decode.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zorv::mcp::jsonrpc {
namespace {

constexpr std::string_view kRecord = "wireCombined";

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

Status DecodeError(const json::Value& message, std::optional<WireError>& out) {
  auto v = message.FindField("error");
  if (!v || v->is_null()) return Status::Ok();
  if (!v->is_object()) return json::UnmarshalTypeError(v->kind(), kRecord, "error", "WireError");
  WireError e;
  if (auto code = v->FindField("code"); code && !code->is_null()) {
    double d = code->is_number() ? code->as_number() : 0.5;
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

}  // namespace

Result<Message> Decode(std::string text) {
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
  Status st = json::ReadString(root, kRecord, "jsonrpc", version);
  if (st.ok()) st = json::ReadString(root, kRecord, "method", m.method);
  if (st.ok()) st = DecodeError(root, m.error);
  if (!st.ok()) return Error::Wrap("unmarshaling jsonrpc message: ", st.error());
  if (version != "2.0") return Error("invalid message version tag " + version + " expected 2.0");
  if (Status id = DecodeId(root, m.id); !id.ok()) return id.error();
  if (auto p = root.FindField("params")) m.params = *p;
  if (auto r = root.FindField("result")) m.result = *r;
  if (m.method.empty() && std::holds_alternative<std::monostate>(m.id)) return Error("JSON RPC invalid request");
  return m;
}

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

std::string EncodeResult(const Id& id, std::string_view result) {
  json::Writer w;
  w.BeginObject().Key("jsonrpc").String("2.0").Key("id");
  WriteId(w, id);
  w.Key("result").Raw(result).EndObject();
  return Finish(w);
}

std::string EncodeError(const Id& id, std::int64_t code, std::string_view message) {
  json::Writer w;
  w.BeginObject().Key("jsonrpc").String("2.0").Key("id");
  WriteId(w, id);
  w.Key("error").BeginObject().Key("code").Int(code).Key("message").String(message).EndObject().EndObject();
  return Finish(w);
}

}  // namespace zorv::mcp::jsonrpc
