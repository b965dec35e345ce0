// Writing JSON as Go's encoding/json does: generic objects with their members sorted by key
// bytes, floats in Go's shortest form, Go's string escapes; indented (two spaces, ": " after
// keys, {} and [] when empty) or compact.
//
// Writer also builds values member by member in the order given, for messages whose member
// order is fixed: Writer w; w.BeginObject().Key("jsonrpc").String("2.0").Key("id").Int(1)...
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace zorv::json {

namespace detail {
// The text being written. The string's size runs ahead of what is written, so that appends
// are a copy and no capacity check inside std::string. Its few-instruction members are forced
// inline: left to itself the compiler keeps an out-of-line copy in the writer's hottest loops.
class OutBuf {
 public:
  [[gnu::always_inline]] char* Room(std::size_t n) {
    if (s_.size() - used_ < n) Grow(n);
    return s_.data() + used_;
  }
  [[gnu::always_inline]] void Commit(std::size_t n) { used_ += n; }
  [[gnu::always_inline]] void Put(std::string_view v) {
    std::memcpy(Room(v.size()), v.data(), v.size());
    used_ += v.size();
  }
  [[gnu::always_inline]] void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  std::size_t size() const { return used_; }
  std::string_view view() const { return std::string_view(s_.data(), used_); }
  void Clear() { used_ = 0; }
  void Reserve(std::size_t n);
  std::string Take() {
    s_.resize(used_);
    used_ = 0;
    return std::move(s_);
  }

 private:
  void Grow(std::size_t n);
  std::string s_;
  std::size_t used_ = 0;
};
}  // namespace detail

struct WriteOptions {
  bool indent = false;       // each element on its own line, two spaces per level, no prefix
  bool escape_html = false;  // "<", ">", "&" as \u003c, \u003e, \u0026
};

// Receives output in pieces; used to write large texts without holding them whole.
using Sink = std::function<void(std::string_view)>;

class Writer {
 public:
  explicit Writer(WriteOptions options = {});
  // Output goes to `sink` in pieces of about 64 KiB as it is made; Finish hands over the rest
  // and returns an empty text.
  Writer(WriteOptions options, Sink sink);

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  // Inside an object, before each member's value.
  Writer& Key(std::string_view key);

  Writer& String(std::string_view s);  // invalid UTF-8 bytes are written as \ufffd
  Writer& Int(std::int64_t v);         // exact
  Writer& Number(double v);            // NaN and infinities fail the writer
  Writer& Bool(bool v);
  Writer& Null();
  // Already-encoded JSON, inserted as given.
  Writer& Raw(std::string_view json);
  // A generic value: objects with members sorted by key, the last of duplicate keys kept.
  Writer& Write(const Value& v);

  // The text, or the first error ("json: unsupported value: NaN").
  Result<std::string> Finish();

 private:
  void BeforeValue();
  Writer& Open(char bracket);
  Writer& Close(char bracket);
  void Flush();
  void NewLine(std::size_t depth);

  WriteOptions options_;
  Sink sink_;
  detail::OutBuf out_;
  std::optional<Error> error_;
  // One entry per open container: whether it has no element yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
  friend class GenericWriter;
  friend std::string PrettyPrintOrRaw(std::string_view text);
};

namespace detail {
struct CheckedText;
}

// A text that is exactly one JSON value, written indented with HTML escaping byte for byte as
// Writer writes the Document that ParseView gives for it, but straight from the text: checking it
// keeps only where each array and object ends, so a large text costs a fraction of its own size
// in memory where a Document costs about as much as the text again. The text must outlive it.
class IndentedText {
 public:
  // Nothing when ParseView(text) fails.
  static std::optional<IndentedText> Check(std::string_view text);
  IndentedText(IndentedText&&) noexcept;
  IndentedText& operator=(IndentedText&&) noexcept;
  ~IndentedText();

  // Hands the indented text to `sink` in pieces of about 64 KiB.
  void Write(const Sink& sink) const;

 private:
  IndentedText(std::string_view text, std::unique_ptr<detail::CheckedText> checked);
  std::string_view text_;
  std::unique_ptr<detail::CheckedText> checked_;
  friend std::string PrettyPrintOrRaw(std::string_view text);
};

// `v` as JSON text.
Result<std::string> Write(const Value& v, WriteOptions options = {});

// Go's float form: shortest digits that read back as `v`; exponent form (1e-7, 1e+21) when
// |v| < 1e-6 or |v| >= 1e21, decimal otherwise (123456789012345680000); -0 stays -0.
// `v` must be finite.
std::string FormatNumber(double v);

// How a tool's text result is shown: a text that is exactly one JSON value is re-written
// indented with HTML escaping (values, not the sender's layout); any other text is returned
// unchanged. No line feed is added.
std::string PrettyPrintOrRaw(std::string_view text);
// The same, handed to `sink` in pieces.
void PrettyPrintOrRaw(std::string_view text, const Sink& sink);

}  // namespace zorv::json
