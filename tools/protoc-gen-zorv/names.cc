/*
 * Builds the C++ names and error labels that go into generated code, by plain string work on
 * descriptor names. Namespace and class name are made separately and joined for a qualified name.
 * Nothing here compares the results with protobuf's output, so a wrong name surfaces only when the
 * generated code is compiled.
 */
#include "names.h"

#include <google/protobuf/descriptor.pb.h>

namespace zorv::protocgen {
namespace {

// ASCII only and independent of the locale; other characters pass unchanged.
char Upper(char c) { return ('a' <= c && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return ('A' <= c && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

}  // namespace

std::string QualifiedNamespace(const google::protobuf::FileDescriptor* file) {
  std::string out;
  std::string_view package = file->package();
  // Takes one package part per round: "a.b" adds "::a", then "::b". Without a further dot,
  // substr(0, npos) takes the whole rest. An empty package gives an empty string.
  while (!package.empty()) {
    size_t dot = package.find('.');
    out += "::";
    out += package.substr(0, dot);
    package = dot == std::string_view::npos ? std::string_view() : package.substr(dot + 1);
  }
  return out;
}

std::string ClassName(const google::protobuf::Descriptor* message) {
  std::string name = message->name();
  // Walks outwards, so C inside B inside A grows from "C" to "B_C" to "A_B_C".
  for (const auto* outer = message->containing_type(); outer != nullptr; outer = outer->containing_type()) {
    name = outer->name() + "_" + name;
  }
  return name;
}

std::string QualifiedClassName(const google::protobuf::Descriptor* message) {
  return QualifiedNamespace(message->file()) + "::" + ClassName(message);
}

std::string FieldAccessor(const google::protobuf::FieldDescriptor* field) { return ToLower(field->name()); }

std::string OneofAccessor(const google::protobuf::OneofDescriptor* oneof) { return ToLower(oneof->name()); }

// protobuf's UnderscoresToCamelCase with a leading capital: digits also start a new word there.
std::string OneofCaseConstant(const google::protobuf::FieldDescriptor* field) {
  std::string out = "k";
  bool cap_next = true;
  // "sub_branch" gives "kSubBranch" and "ipv4addr" gives "kIpv4Addr", because the 4 sets cap_next
  // for the a.
  for (char c : field->name()) {
    if ('a' <= c && c <= 'z') {
      out += cap_next ? Upper(c) : c;
      cap_next = false;
    } else if ('A' <= c && c <= 'Z') {
      out += c;
      cap_next = false;
    } else if ('0' <= c && c <= '9') {
      out += c;
      cap_next = true;
    } else {
      cap_next = true;
    }
  }
  return out;
}

std::string OneofNotSetConstant(const google::protobuf::OneofDescriptor* oneof) {
  std::string out;
  for (char c : oneof->name()) out += Upper(c);
  return out + "_NOT_SET";
}

std::string Label(std::string_view name) {
  std::string out;
  bool word_start = true;
  // Unlike in OneofCaseConstant, a digit starts no new word here: "ipv4addr" becomes "Ipv4addr".
  for (char c : name) {
    if (c == '_') {
      word_start = true;
      continue;
    }
    out += word_start ? Upper(c) : c;
    word_start = false;
  }
  return out;
}

std::string StripProto(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".proto";
  // The length is compared first because the subtraction would wrap around for a shorter name.
  // Names without the suffix are returned whole.
  if (file_name.size() >= kSuffix.size() && file_name.substr(file_name.size() - kSuffix.size()) == kSuffix) {
    file_name.remove_suffix(kSuffix.size());
  }
  return std::string(file_name);
}

bool IsValidated(const google::protobuf::Descriptor* message) {
  // A map's entry type shares the package of its file, so the package test alone would let it
  // through.
  return message->file()->package() == kValidatedPackage && !message->options().map_entry();
}

}  // namespace zorv::protocgen
