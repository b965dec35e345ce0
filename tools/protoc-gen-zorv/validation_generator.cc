/*
 * Adds validation methods to the classes protobuf generates, by inserting text into its .pb.h and
 * .pb.cc. GenerateValidation gathers a file's messages, nested ones included, then inserts the
 * header's include lines, the declarations into each class, the source's include lines and finally
 * all definitions. In the emitted code both modes run one ZorvCheck per message, and the Checker
 * passed in decides whether a failure ends the run. Nested messages are reached through
 * Checker::Nested, which calls their own generated methods, so every collected message needs these
 * methods, even one without checks.
 */
#include "validation_generator.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "names.h"

namespace zorv::protocgen {

namespace pb = google::protobuf;
using Vars = std::map<std::string, std::string>;

namespace {

// Singular and repeated fields of validated message types are checked; maps, scalars, enums and
// messages of other packages (the well-known types among them) are not.
bool IsCheckedField(const pb::FieldDescriptor* field) {
  // The type test must stay first: message_type() is null for scalar fields, and IsValidated
  // dereferences it.
  return field->type() == pb::FieldDescriptor::TYPE_MESSAGE && !field->is_map() && IsValidated(field->message_type());
}

// Messages in declaration order, each before its nested ones; map entries have no class of their own
// that users see, so they get no methods.
void CollectMessages(const pb::Descriptor* message, std::vector<const pb::Descriptor*>* out) {
  // protobuf declares a nested entry type for each map field, so these turn up in the recursion
  // below.
  if (message->options().map_entry()) return;
  out->push_back(message);
  for (int i = 0; i < message->nested_type_count(); ++i) CollectMessages(message->nested_type(i), out);
}

}  // namespace

MessageValidationGenerator::MessageValidationGenerator(const pb::Descriptor* message) : message_(message) {}

void MessageValidationGenerator::GenerateDeclarations(pb::io::Printer* printer) const {
  // The flattened name, such as SampleTree_Branch, is the real class name and also works inside
  // the class itself.
  Vars vars{{"class", ClassName(message_)}};
  printer->Print(vars, R"cc(
// Structural validation: every oneof case that is set holds a value, and every nested message of
// this package passes the same checks. Validate() stops at the first failure, ValidateAll()
// reports all of them. Content rules of the schema are not evaluated here.
std::optional<::zorv::validation::ValidationError> Validate() const;
std::optional<::zorv::validation::MultiError> ValidateAll() const;
// The same for a message that may be absent: an absent message passes.
static std::optional<::zorv::validation::ValidationError> Validate(const $class$* message);
static std::optional<::zorv::validation::MultiError> ValidateAll(const $class$* message);
)cc");
}

// Must agree with what GenerateDefinitions emits: a false here for a message that has checks would
// make it pass unexamined.
bool MessageValidationGenerator::HasChecks() const {
  // One real oneof is enough, even with scalar members only, since each gets a switch. The
  // synthetic oneof behind a proto3 optional field does not count.
  if (message_->real_oneof_decl_count() > 0) return true;
  for (int i = 0; i < message_->field_count(); ++i) {
    if (IsCheckedField(message_->field(i))) return true;
  }
  return false;
}

void MessageValidationGenerator::GenerateDefinitions(pb::io::Printer* printer) const {
  Vars vars{{"class", ClassName(message_)}};
  if (HasChecks()) {
    // The function has the same name for every message; the overloads are told apart by the type
    // of their first parameter.
    printer->Print(vars, R"cc(
namespace {

// $class$'s checks in order: fields outside oneofs in declaration order, then the oneofs.
// Returns true as soon as the checker asks to stop.
bool ZorvCheck(const $class$& message, ::zorv::validation::Checker& checker) {
)cc");
    printer->Indent();
    for (int i = 0; i < message_->field_count(); ++i) {
      const pb::FieldDescriptor* field = message_->field(i);
      // Members of real oneofs are left to GenerateOneofCheck, or they would be checked twice. A
      // proto3 optional field has no real oneof and is handled here.
      if (field->real_containing_oneof() == nullptr && IsCheckedField(field)) GenerateFieldCheck(printer, field);
    }
    // protobuf places synthetic oneofs after the real ones, so the first real_oneof_decl_count()
    // entries are exactly the real ones.
    for (int i = 0; i < message_->real_oneof_decl_count(); ++i) GenerateOneofCheck(printer, message_->oneof_decl(i));
    printer->Print("return false;\n");
    printer->Outdent();
    // The emitted callers ignore ZorvCheck's result because the failures are kept in the checker.
    // They differ only in the mode they set and in the outcome they read, First() or All().
    printer->Print(vars, R"cc(}

}  // namespace

std::optional<::zorv::validation::ValidationError> $class$::Validate(const $class$* message) {
  if (message == nullptr) return std::nullopt;
  ::zorv::validation::Checker checker("$class$", ::zorv::validation::Checker::kStop);
  ZorvCheck(*message, checker);
  return std::move(checker).First();
}

std::optional<::zorv::validation::MultiError> $class$::ValidateAll(const $class$* message) {
  if (message == nullptr) return std::nullopt;
  ::zorv::validation::Checker checker("$class$", ::zorv::validation::Checker::kCollect);
  ZorvCheck(*message, checker);
  return std::move(checker).All();
}
)cc");
  } else {
    // The parameters stay unnamed so that the generated code raises no unused-parameter warnings.
    printer->Print(vars, R"cc(
// $class$ has no oneof and no field of a validated message type: nothing can fail.
std::optional<::zorv::validation::ValidationError> $class$::Validate(const $class$*) { return std::nullopt; }
std::optional<::zorv::validation::MultiError> $class$::ValidateAll(const $class$*) { return std::nullopt; }
)cc");
  }
  printer->Print(vars, R"cc(
std::optional<::zorv::validation::ValidationError> $class$::Validate() const { return Validate(this); }
std::optional<::zorv::validation::MultiError> $class$::ValidateAll() const { return ValidateAll(this); }
)cc");
}

void MessageValidationGenerator::GenerateFieldCheck(pb::io::Printer* printer, const pb::FieldDescriptor* field) const {
  Vars vars{{"field", FieldAccessor(field)}, {"label", Label(field->name())}};
  // For "branches" the emitted loop labels its elements "Branches[0]", "Branches[1]" and so on. In
  // collect mode Nested returns false even after a failure, so the loop goes on to the remaining
  // elements.
  if (field->is_repeated()) {
    printer->Print(vars, R"cc(for (int i = 0; i < message.$field$_size(); ++i) {
  if (checker.Nested(::zorv::validation::Indexed("$label$", i), message.$field$(i))) return true;
}
)cc");
  } else {
    // An absent nested message passes; has_ tells it from the default instance the getter returns.
    printer->Print(vars, R"cc(if (message.has_$field$() && checker.Nested("$label$", message.$field$())) return true;
)cc");
  }
}

void MessageValidationGenerator::GenerateOneofCheck(pb::io::Printer* printer, const pb::OneofDescriptor* oneof) const {
  Vars vars{{"class", ClassName(message_)},
            {"oneof", OneofAccessor(oneof)},
            {"label", Label(oneof->name())},
            {"not_set", OneofNotSetConstant(oneof)}};
  printer->Print(vars, R"cc(switch (message.$oneof$_case()) {
)cc");
  printer->Indent();
  for (int i = 0; i < oneof->field_count(); ++i) {
    const pb::FieldDescriptor* field = oneof->field(i);
    // Each member works on its own copy. "label" remains the oneof's name, used for a missing
    // value, while "field_label" names the member, used when its message fails.
    Vars case_vars = vars;
    case_vars["case"] = OneofCaseConstant(field);
    case_vars["field"] = FieldAccessor(field);
    case_vars["field_label"] = Label(field->name());
    // A C++ message cannot name a case without holding its value (setting a null value clears the
    // case), so the first check never fires here; it stays so that the checks and their order are
    // those of every other implementation of this package.
    printer->Print(case_vars, R"cc(case $class$::$case$:
  if (!message.has_$field$()) {
    if (checker.Fail("$label$", ::zorv::validation::kTypedNilReason)) return true;
    break;
  }
)cc");
    // The missing-value branch above ends in a break, so in collect mode the nested check does not
    // run on an absent value. Scalar members get no nested check.
    if (IsCheckedField(field)) {
      printer->Print(case_vars, R"cc(  if (checker.Nested("$field_label$", message.$field$())) return true;
)cc");
    }
    printer->Print("  break;\n");
  }
  // An unset oneof passes. Its enumerator is listed so that the switch, which has no default,
  // covers the whole case enum.
  printer->Print(vars, R"cc(case $class$::$not_set$:
  break;
)cc");
  printer->Outdent();
  printer->Print("}\n");
}

void GenerateValidation(const pb::FileDescriptor* file, pb::compiler::GeneratorContext* context) {
  // The same package test as in IsValidated, so that Nested is emitted only for messages that
  // receive the methods.
  if (file->package() != kValidatedPackage) return;
  std::vector<const pb::Descriptor*> messages;
  for (int i = 0; i < file->message_type_count(); ++i) CollectMessages(file->message_type(i), &messages);
  // A file with services only is left before any insertion is opened.
  if (messages.empty()) return;

  const std::string base = StripProto(file->name());
  const std::string header = base + ".pb.h";
  const std::string source = base + ".pb.cc";
  {
    // The printer is declared after its stream and so destroyed first, handing back the unused
    // buffer while the stream still exists. The braces finish this insertion before the next one
    // is opened.
    std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->OpenForInsert(header, "includes"));
    pb::io::Printer printer(out.get(), '$');
    printer.Print(R"cc(#include <optional>

#include "zorvgen/validation.h"
)cc");
  }
  for (const pb::Descriptor* message : messages) {
    // The insertion point uses the dotted proto name, as in
    // "class_scope:quorlin.api.vyn.v1alpha1.SampleTree.Branch", not the C++ class name. Nested
    // messages have their own.
    std::unique_ptr<pb::io::ZeroCopyOutputStream> out(
        context->OpenForInsert(header, "class_scope:" + message->full_name()));
    pb::io::Printer printer(out.get(), '$');
    MessageValidationGenerator(message).GenerateDeclarations(&printer);
  }
  {
    std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->OpenForInsert(source, "includes"));
    pb::io::Printer printer(out.get(), '$');
    // For the std::move in the emitted definitions.
    printer.Print(R"cc(#include <utility>
)cc");
  }
  // This point lies inside the package's namespace, so the definitions can use bare class names.
  // Their order does not matter, since they reach each other through methods declared in the
  // header.
  std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->OpenForInsert(source, "namespace_scope"));
  pb::io::Printer printer(out.get(), '$');
  for (const pb::Descriptor* message : messages) {
    MessageValidationGenerator(message).GenerateDefinitions(&printer);
  }
}

}  // namespace zorv::protocgen
