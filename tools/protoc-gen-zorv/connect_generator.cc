#include "connect_generator.h"

#include <google/protobuf/io/zero_copy_stream.h>

#include <map>
#include <memory>
#include <string>

#include "names.h"

namespace zorv::protocgen {

namespace pb = google::protobuf;
using Vars = std::map<std::string, std::string>;

namespace {

Vars ServiceVars(const pb::ServiceDescriptor* service) {
  return {{"service", service->name()},
          {"client", service->name() + "Client"},
          {"full_name", service->full_name()},
          {"count", std::to_string(service->method_count())}};
}

Vars MethodVars(const pb::MethodDescriptor* method) {
  Vars vars = ServiceVars(method->service());
  vars["method"] = method->name();
  vars["index"] = std::to_string(method->index());
  vars["request"] = QualifiedClassName(method->input_type());
  vars["response"] = QualifiedClassName(method->output_type());
  return vars;
}

// The namespace the file's messages live in, without the leading "::" (for `namespace x::y {`).
std::string NamespaceName(const pb::FileDescriptor* file) { return QualifiedNamespace(file).substr(2); }

// protoc's C++ name for a file's descriptor table: every character of the file name but ASCII
// letters and digits is written as "_" and its hex code ("a/b_c.proto" -> "a_2fb_5fc_2eproto").
std::string DescriptorTableName(const std::string& file_name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "descriptor_table_";
  for (unsigned char c : file_name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += static_cast<char>(c);
    } else {
      name += '_';
      if (c >= 16) name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return name;
}

}  // namespace

ServiceClientGenerator::ServiceClientGenerator(const pb::ServiceDescriptor* service) : service_(service) {}

void ServiceClientGenerator::GenerateDeclaration(pb::io::Printer* printer) const {
  Vars vars = ServiceVars(service_);
  printer->Print(vars, R"cc(
// Client of $full_name$.
// It holds no connection (those are the http::Client's) and does not change once made; a bad base
// URL is reported by each call, not here.
class $client$ {
 public:
  $client$(::zorv::http::Client* client, std::string_view base_url);

)cc");
  printer->Indent();
  for (int i = 0; i < service_->method_count(); ++i) {
    printer->Print(MethodVars(service_->method(i)), R"cc(::zorv::Result<::zorv::connect::Response<$response$>> $method$(
    const ::zorv::connect::Request<$request$>& request) const;
)cc");
  }
  printer->Outdent();
  printer->Print(vars, R"cc(
  // One client per method, in the service's method order: their procedure URLs and schemas.
  const std::array<::zorv::connect::UnaryClient, $count$>& procedures() const { return procedures_; }

 private:
  std::array<::zorv::connect::UnaryClient, $count$> procedures_;
};

// The client for the gateway at `base_url`; never fails.
$client$ New$client$(::zorv::http::Client* client, std::string_view base_url);
)cc");
}

void ServiceClientGenerator::GenerateDefinitions(pb::io::Printer* printer) const {
  Vars vars = ServiceVars(service_);
  vars["service_index"] = std::to_string(service_->index());
  printer->Print(vars, R"cc(
$client$::$client$(::zorv::http::Client* client, std::string_view base_url)
    : procedures_{{
)cc");
  printer->Indent();
  printer->Indent();
  printer->Indent();
  printer->Indent();
  printer->Indent();
  for (int i = 0; i < service_->method_count(); ++i) {
    Vars method_vars = MethodVars(service_->method(i));
    method_vars["service_index"] = vars["service_index"];
    printer->Print(method_vars,
                   R"cc(::zorv::connect::UnaryClient(client, ProcedureUrl(base_url, "/$full_name$/$method$"),
    [] { return FileDescriptor()->service($service_index$)->method($index$); }),
)cc");
  }
  printer->Outdent();
  printer->Outdent();
  printer->Outdent();
  printer->Outdent();
  printer->Outdent();
  printer->Print(vars, R"cc(      }} {}
)cc");
  for (int i = 0; i < service_->method_count(); ++i) {
    printer->Print(MethodVars(service_->method(i)), R"cc(
::zorv::Result<::zorv::connect::Response<$response$>> $client$::$method$(
    const ::zorv::connect::Request<$request$>& request) const {
  return procedures_[$index$].CallUnary<$request$, $response$>(request);
}
)cc");
  }
  printer->Print(vars, R"cc(
$client$ New$client$(::zorv::http::Client* client, std::string_view base_url) {
  return $client$(client, base_url);
}
)cc");
}

bool GenerateConnect(const pb::FileDescriptor* file, pb::compiler::GeneratorContext* context, std::string* error) {
  if (file->service_count() == 0) return true;
  for (int s = 0; s < file->service_count(); ++s) {
    for (int m = 0; m < file->service(s)->method_count(); ++m) {
      const pb::MethodDescriptor* method = file->service(s)->method(m);
      if (method->client_streaming() || method->server_streaming()) {
        *error = method->full_name() + ": streaming methods are not supported; Connect clients here are unary only";
        return false;
      }
    }
  }

  const std::string base = StripProto(file->name());
  Vars vars{{"proto", file->name()}, {"base", base}, {"namespace", NamespaceName(file)}};
  {
    std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->Open(base + ".connect.h"));
    pb::io::Printer printer(out.get(), '$');
    printer.Print(vars, R"cc(// Generated by protoc-gen-zorv from $proto$. Do not edit.
#pragma once

#include <array>
#include <string_view>

#include "base/error.h"
#include "connect/connect.h"
#include "http/http.h"
#include "$base$.pb.h"

namespace $namespace$ {
)cc");
    for (int i = 0; i < file->service_count(); ++i)
      ServiceClientGenerator(file->service(i)).GenerateDeclaration(&printer);
    printer.Print(vars, R"cc(
}  // namespace $namespace$
)cc");
  }

  // The file's descriptor is reached through one of its messages where it has any: that reference
  // keeps the .pb.cc (and its descriptor tables) in the link even when no method uses its types.
  // Files are added to the generated pool only when first used, so a file without messages adds
  // itself through its descriptor table before it is looked up by name.
  if (file->message_type_count() > 0) {
    vars["file_descriptor"] = QualifiedClassName(file->message_type(0)) + "::descriptor()->file()";
  } else {
    vars["file_descriptor"] =
        "(::google::protobuf::internal::AssignDescriptors(&::" + DescriptorTableName(file->name()) +
        "), ::google::protobuf::DescriptorPool::generated_pool()->FindFileByName(\"" + file->name() + "\"))";
  }
  std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->Open(base + ".connect.cc"));
  pb::io::Printer printer(out.get(), '$');
  printer.Print(vars, R"cc(// Generated by protoc-gen-zorv from $proto$. Do not edit.
#include "$base$.connect.h"

#include <google/protobuf/descriptor.h>

#include <string>
#include <utility>

namespace $namespace$ {
namespace {

// The base URL loses every trailing "/" (not just one) and is otherwise taken as it is, so a path in
// it stays in front of each procedure path.
std::string ProcedureUrl(std::string_view base_url, std::string_view procedure) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  std::string url(base_url);
  url += procedure;
  return url;
}

const ::google::protobuf::FileDescriptor* FileDescriptor() { return $file_descriptor$; }

}  // namespace
)cc");
  for (int i = 0; i < file->service_count(); ++i)
    ServiceClientGenerator(file->service(i)).GenerateDefinitions(&printer);
  printer.Print(vars, R"cc(
}  // namespace $namespace$
)cc");
  return true;
}

}  // namespace zorv::protocgen
