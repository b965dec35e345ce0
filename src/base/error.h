// Errors as values. An Error's text is its context prefixes followed by its cause's text,
// outermost first ("listing MCP servers: unavailable: ..."); the cause stays reachable so
// that callers can inspect what went wrong underneath (a Connect code, an HTTP status).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zorv {

// Machine-readable facts that travel with an error; layers derive their own.
class ErrorPayload {
 public:
  virtual ~ErrorPayload() = default;
};

class [[nodiscard]] Error {
 public:
  explicit Error(std::string text, std::shared_ptr<const ErrorPayload> payload = nullptr)
      : node_(std::make_shared<Node>(Node{std::move(text), std::move(payload), nullptr})) {}

  // An error whose whole text is `text` and which wraps `cause` (for formats such as
  // "%s: %w: %v" where the cause's text is already part of `text`).
  Error(std::string text, Error cause, std::shared_ptr<const ErrorPayload> payload = nullptr)
      : node_(std::make_shared<Node>(Node{std::move(text), std::move(payload), std::move(cause.node_)})) {}

  // "prefix" followed by the cause's text; the common "doing x: %w" form.
  static Error Wrap(std::string_view prefix, Error cause) {
    std::string text(prefix);
    text += cause.text();
    return Error(std::move(text), std::move(cause));
  }

  const std::string& text() const { return node_->text; }
  const ErrorPayload* payload() const { return node_->payload.get(); }

  // The wrapped error, if any.
  std::optional<Error> cause() const {
    if (!node_->cause) return std::nullopt;
    return Error(node_->cause);
  }

  // The first payload of type P on this error or any error it wraps, outermost first.
  template <class P>
  const P* Find() const {
    for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
      if (auto* p = dynamic_cast<const P*>(n->payload.get())) return p;
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const ErrorPayload> payload;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// Success or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  static Status Ok() { return Status(); }
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace zorv
