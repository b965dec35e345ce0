/*
 * Looks up one field of an object, checks its kind and copies it out, wording the error when the
 * kind is wrong. ReadString, ReadBool and CheckKind take the same path: a missing or null field
 * returns Ok before any kind is looked at, and another mismatch goes to UnmarshalTypeError. An Ok
 * therefore does not prove that the field was there, so callers set their default in `out`
 * beforehand.
 */
#include "json/decode.h"

namespace zorv::json {

Error UnmarshalTypeError(Kind got, std::string_view record, std::string_view field, std::string_view want) {
  std::string text = "json: cannot unmarshal ";
  text += KindName(got);
  text += " into field ";
  text += record;
  text += '.';
  text += field;
  text += " of type ";
  text += want;
  return Error(std::move(text));
}

Error UnmarshalValueError(Kind got, std::string_view record) {
  std::string text = "json: cannot unmarshal ";
  text += KindName(got);
  text += " into value of type ";
  text += record;
  return Error(std::move(text));
}

Status ReadString(const Value& object, std::string_view record, std::string_view field, std::string& out) {
  auto v = object.FindField(field);
  if (!v || v->is_null()) return Status::Ok();
  if (!v->is_string()) return UnmarshalTypeError(v->kind(), record, field, "string");
  out.assign(v->as_string());
  return Status::Ok();
}

Status ReadBool(const Value& object, std::string_view record, std::string_view field, bool& out) {
  auto v = object.FindField(field);
  if (!v || v->is_null()) return Status::Ok();
  if (!v->is_bool()) return UnmarshalTypeError(v->kind(), record, field, "bool");
  out = v->as_bool();
  return Status::Ok();
}

// Only the outer kind is compared, and `want_name` serves the message alone: kArray with
// "[]string" accepts an array whatever its elements are.
Status CheckKind(const Value& object, std::string_view record, std::string_view field, Kind want,
                 std::string_view want_name) {
  auto v = object.FindField(field);
  if (!v || v->is_null() || v->kind() == want) return Status::Ok();
  return UnmarshalTypeError(v->kind(), record, field, want_name);
}

}  // namespace zorv::json
