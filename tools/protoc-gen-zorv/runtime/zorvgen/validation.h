// The error values behind the generated Validate()/ValidateAll() methods of the gateway API
// messages. One pair of types serves every message: each value carries the name of the message
// that produced it, which is all that sets one message's errors apart from another's (their
// ErrorName() and the texts). Header-only, so the generated code needs no extra library.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv::validation {

inline constexpr std::string_view kEmbeddedReason = "embedded message failed validation";
inline constexpr std::string_view kTypedNilReason = "oneof value cannot be a typed-nil";

// What a cause can be: the nested message's ValidationError (stop mode) or MultiError (collect mode).
class Failure {
 public:
  virtual ~Failure() = default;
  virtual std::string ErrorName() const = 0;
  virtual std::string Error() const = 0;
};

// One failed check of one message.
class ValidationError final : public Failure {
 public:
  // `message` is the message's name as the texts show it ("MCPServerCreate"; nested messages
  // read like their C++ classes, "BedrockConfig_StaticCredentials").
  ValidationError(std::string message, std::string field, std::string reason,
                  std::shared_ptr<const Failure> cause = nullptr, bool key = false)
      : message_(std::move(message)),
        field_(std::move(field)),
        reason_(std::move(reason)),
        cause_(std::move(cause)),
        key_(key) {}

  const std::string& Field() const { return field_; }
  const std::string& Reason() const { return reason_; }
  const Failure* Cause() const { return cause_.get(); }  // null when absent
  bool Key() const { return key_; }

  std::string ErrorName() const override { return message_ + "ValidationError"; }

  // "invalid [key for ]<Message>.<field>: <reason>[ | caused by: <cause>]"
  std::string Error() const override {
    std::string text = "invalid ";
    if (key_) text += "key for ";
    text += message_;
    text += '.';
    text += field_;
    text += ": ";
    text += reason_;
    if (cause_) {
      text += " | caused by: ";
      text += cause_->Error();
    }
    return text;
  }

 private:
  std::string message_;
  std::string field_;
  std::string reason_;
  std::shared_ptr<const Failure> cause_;
  bool key_;
};

// Every failed check of one message, in the order the checks ran.
class MultiError final : public Failure {
 public:
  MultiError(std::string message, std::vector<ValidationError> errors)
      : message_(std::move(message)), errors_(std::move(errors)) {}

  const std::vector<ValidationError>& AllErrors() const { return errors_; }

  std::string ErrorName() const override { return message_ + "MultiError"; }

  std::string Error() const override {
    std::string text;
    for (size_t i = 0; i < errors_.size(); ++i) {
      if (i > 0) text += "; ";
      text += errors_[i].Error();
    }
    return text;
  }

 private:
  std::string message_;
  std::vector<ValidationError> errors_;
};

// "McpServers" and 2 → "McpServers[2]": the label of one element of a repeated field.
inline std::string Indexed(std::string_view label, int index) {
  std::string text(label);
  text += '[';
  text += std::to_string(index);
  text += ']';
  return text;
}

// One validation run over one message. The generated checks report each failure here and stop as
// soon as a report returns true, so the same generated code serves both modes: stop mode keeps
// the first failure, collect mode keeps them all.
class Checker {
 public:
  enum Mode { kStop, kCollect };

  Checker(std::string_view message, Mode mode) : message_(message), mode_(mode) {}

  // Records a failed check; true when the run must stop.
  bool Fail(std::string field, std::string_view reason, std::shared_ptr<const Failure> cause = nullptr) {
    errors_.emplace_back(message_, std::move(field), std::string(reason), std::move(cause));
    return mode_ == kStop;
  }

  // Validates a nested message in this run's mode and records its failure as the cause of an
  // "embedded message" failure of `field`; true when the run must stop.
  template <class M>
  bool Nested(std::string field, const M& nested) {  // NOLINT(performance-unnecessary-value-param): moved into Fail
    if (mode_ == kCollect) {
      if (auto cause = nested.ValidateAll()) {
        return Fail(std::move(field), kEmbeddedReason, std::make_shared<const MultiError>(std::move(*cause)));
      }
      return false;
    }
    if (auto cause = nested.Validate()) {
      return Fail(std::move(field), kEmbeddedReason, std::make_shared<const ValidationError>(std::move(*cause)));
    }
    return false;
  }

  // Stop mode's outcome.
  std::optional<ValidationError> First() && {
    if (errors_.empty()) return std::nullopt;
    return std::move(errors_.front());
  }

  // Collect mode's outcome.
  std::optional<MultiError> All() && {
    if (errors_.empty()) return std::nullopt;
    return MultiError(std::move(message_), std::move(errors_));
  }

 private:
  std::string message_;
  Mode mode_;
  std::vector<ValidationError> errors_;
};

}  // namespace zorv::validation
