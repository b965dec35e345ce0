#include "connect/wire_error.h"

#include <cstdint>

#include "json/reader.h"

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
  return DecodeBase64(value, &out->value);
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

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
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

bool DecodeBase64(std::string_view in, std::string* out) {
  bool padded = in.size() % 4 == 0;
  std::string clean;
  for (char c : in) {
    if (c != '\r' && c != '\n') clean += c;
  }
  size_t pad = 0;
  if (padded) {
    if (clean.size() % 4 != 0) return false;
    while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
  }
  std::string_view data(clean.data(), clean.size() - pad);
  if (data.size() % 4 == 1) return false;
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : data) {
    int v = Base64Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

}  // namespace zorv::connect
