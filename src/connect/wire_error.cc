#include "connect/wire_error.h"

#include "json/reader.h"
#include "text/base64.h"

namespace zorv::connect {
namespace {

constexpr std::string_view kTypeUrlPrefix = "type.googleapis.com/";

// A string field: null leaves it as it was; false for a value of another type.
bool ReadString(const json::Value& v, std::string* field) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  field->assign(v.as_string());
  return true;
}

bool ReadDetail(const json::Value& v, ErrorDetail* out) {
  if (!v.is_object()) return false;
  static constexpr std::string_view kFields[] = {"type", "value"};
  std::string type, value;
  for (const json::Member& m : v.members()) {
    switch (json::MatchField(m.key, kFields)) {
      case 0:
        if (!ReadString(m.value, &type)) return false;
        break;
      case 1:
        if (!ReadString(m.value, &value)) return false;
        break;
    }
  }
  out->type = type.find('/') == std::string::npos ? std::string(kTypeUrlPrefix) + type : type;
  // Padded when the length allows it, as Connect's binary headers are.
  auto bytes =
      text::DecodeBase64(value, value.size() % 4 == 0 ? text::Base64Padding::kPadded : text::Base64Padding::kUnpadded);
  if (!bytes.ok()) return false;
  out->value = std::move(*bytes);
  return true;
}

// null empties the list; a null element keeps nothing.
bool ReadDetails(const json::Value& v, std::vector<ErrorDetail>* out) {
  out->clear();
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (json::Value element : v.elements()) {
    if (element.is_null()) continue;
    ErrorDetail detail;
    if (!ReadDetail(element, &detail)) return false;
    out->push_back(std::move(detail));
  }
  return true;
}

}  // namespace

bool ReadWireError(std::string_view json, WireError* out) {
  *out = WireError();
  auto doc = json::ParseViewForRecord(json);
  if (!doc.ok()) return false;
  json::Value root = doc->root();
  if (root.is_null()) return true;
  if (!root.is_object()) return false;
  static constexpr std::string_view kFields[] = {"code", "message", "details"};
  for (const json::Member& m : root.members()) {
    bool ok = true;
    switch (json::MatchField(m.key, kFields)) {
      case 0: ok = ReadString(m.value, &out->code); break;
      case 1: ok = ReadString(m.value, &out->message); break;
      case 2: ok = ReadDetails(m.value, &out->details); break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace zorv::connect
