// The shared error types and the checker behind every generated Validate()/ValidateAll().
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorvgen/validation.h"

namespace zorv::validation {
namespace {

// Pins the exact texts and the stop-or-collect behaviour that generated checks rely on. The first
// tests build errors by hand and compare their text, name and cause. The later ones drive a
// Checker through RunChecks with one passing and one failing message, then take the result from
// the moved checker: First() after kStop, All() after kCollect. Both modes run the same checks, so
// differences in the result come from the mode alone.
TEST(ValidationError, TextsFollowTheFormat) {
  auto nested = std::make_shared<const ValidationError>("Inner", "Choice", std::string(kTypedNilReason));
  struct Case {
    ValidationError error;
    std::string text;
  };
  // The assertions after the loop pick cases by position, so append new ones at the end. The key
  // flag changes the prefix from "invalid " to "invalid key for ".
  const Case cases[] = {
      {ValidationError("Outer", "Leaf", std::string(kTypedNilReason)),
       "invalid Outer.Leaf: oneof value cannot be a typed-nil"},
      {ValidationError("Outer", "Leaves[3]", std::string(kEmbeddedReason), nested),
       "invalid Outer.Leaves[3]: embedded message failed validation | caused by: "
       "invalid Inner.Choice: oneof value cannot be a typed-nil"},
      {ValidationError("Outer", "Labels", "bad", nullptr, /*key=*/true), "invalid key for Outer.Labels: bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.Error(), c.text);
  EXPECT_EQ(cases[0].error.ErrorName(), "OuterValidationError");
  EXPECT_EQ(cases[0].error.Cause(), nullptr);
  // Compares addresses, not texts: the error must share the nested object rather than hold a copy.
  EXPECT_EQ(cases[1].error.Cause(), nested.get());
  EXPECT_TRUE(cases[2].error.Key());
}

TEST(MultiError, JoinsElementTexts) {
  ValidationError a("Outer", "A", "r1");
  ValidationError b("Outer", "B", "r2");
  // A single element reads exactly like the error itself; the "; " separator appears only from two
  // on.
  EXPECT_EQ(MultiError("Outer", {a}).Error(), a.Error());
  MultiError both("Outer", {a, b});
  EXPECT_EQ(both.Error(), "invalid Outer.A: r1; invalid Outer.B: r2");
  EXPECT_EQ(both.ErrorName(), "OuterMultiError");
  ASSERT_EQ(both.AllErrors().size(), 2u);
  EXPECT_EQ(both.AllErrors()[1].Field(), "B");
}

// Stands in for a generated message whose checks fail with a fixed error.
struct FailingMessage {
  std::optional<ValidationError> Validate() const {
    return ValidationError("Inner", "Choice", std::string(kTypedNilReason));
  }
  // Dereferencing is valid because Validate() here always holds a value.
  std::optional<MultiError> ValidateAll() const { return MultiError("Inner", {*Validate()}); }
};
struct PassingMessage {
  std::optional<ValidationError> Validate() const { return std::nullopt; }
  std::optional<MultiError> ValidateAll() const { return std::nullopt; }
};

// The shape of a generated check function: stop as soon as the checker says so.
void RunChecks(Checker& checker) {
  if (checker.Nested("Good", PassingMessage{})) return;
  // Indexed("Items", 0) yields the field name "Items[0]". In collect mode this call must return
  // false despite the failure, or the Backend check below would never run.
  if (checker.Nested(Indexed("Items", 0), FailingMessage{})) return;
  if (checker.Fail("Backend", kTypedNilReason)) return;
}

TEST(Checker, StopModeKeepsTheFirstFailureWithAValidationErrorCause) {
  Checker checker("Outer", Checker::kStop);
  RunChecks(checker);
  std::optional<ValidationError> error = std::move(checker).First();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Field(), "Items[0]");
  EXPECT_EQ(error->Reason(), kEmbeddedReason);
  // The cast tells the modes apart: stop mode nests the result of Validate(), collect mode that of
  // ValidateAll(). It also fails if no cause was set.
  EXPECT_NE(dynamic_cast<const ValidationError*>(error->Cause()), nullptr);
  EXPECT_EQ(error->Error(),
            "invalid Outer.Items[0]: embedded message failed validation | caused by: "
            "invalid Inner.Choice: oneof value cannot be a typed-nil");
}

TEST(Checker, CollectModeKeepsEveryFailureWithMultiErrorCauses) {
  Checker checker("Outer", Checker::kCollect);
  RunChecks(checker);
  std::optional<MultiError> errors = std::move(checker).All();
  ASSERT_TRUE(errors.has_value());
  // Must be an ASSERT, since the lines below index both elements.
  ASSERT_EQ(errors->AllErrors().size(), 2u);
  EXPECT_NE(dynamic_cast<const MultiError*>(errors->AllErrors()[0].Cause()), nullptr);
  EXPECT_EQ(errors->AllErrors()[1].Field(), "Backend");
  EXPECT_EQ(errors->AllErrors()[1].Cause(), nullptr);
  // A single nested failure reads the same in both modes.
  EXPECT_EQ(errors->Error(),
            "invalid Outer.Items[0]: embedded message failed validation | caused by: "
            "invalid Inner.Choice: oneof value cannot be a typed-nil; "
            "invalid Outer.Backend: oneof value cannot be a typed-nil");
}

// Passing checks must leave the optional empty in both modes, not holding an error with no
// entries.
TEST(Checker, NoFailureIsNoError) {
  Checker stop("Outer", Checker::kStop);
  EXPECT_FALSE(stop.Nested("Good", PassingMessage{}));
  EXPECT_FALSE(std::move(stop).First().has_value());
  Checker collect("Outer", Checker::kCollect);
  EXPECT_FALSE(collect.Nested("Good", PassingMessage{}));
  EXPECT_FALSE(std::move(collect).All().has_value());
}

}  // namespace
}  // namespace zorv::validation
