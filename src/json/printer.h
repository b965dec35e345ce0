// How zorv shows a tool's text result: a text that is exactly one JSON value is written indented
// (two spaces, ": " after keys, {} and [] when empty) with HTML escaping ("<", ">", "&" as \u003c,
// \u003e, \u0026), byte for byte as Go's encoding/json writes the value read from it: members
// sorted by key bytes, the last of duplicate keys kept, floats in Go's shortest form. Any other
// text is shown as it is. Tests check it against json/testing/oracle.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zorv::json {

// Receives output in pieces; used to write large texts without holding them whole.
using Sink = std::function<void(std::string_view)>;
// Asked between pieces: true when no more output is wanted.
using Stop = std::function<bool()>;

namespace detail {
struct CheckedText;
}

// A text that is exactly one JSON value, written from the text itself: checking it keeps only
// where each array and object ends, so a large text costs a fraction of its own size in memory
// where a Document costs about as much as the text again. The text must outlive it.
class IndentedText {
 public:
  // Nothing when ParseView(text) fails.
  static std::optional<IndentedText> Check(std::string_view text);
  IndentedText(IndentedText&&) noexcept;
  IndentedText& operator=(IndentedText&&) noexcept;
  ~IndentedText();

  // Hands the indented text to `sink` in pieces of about 64 KiB. No line feed is added. Once
  // `stop` (when given) answers true, no further piece is made, let alone handed on.
  void Write(const Sink& sink, const Stop& stop = {}) const;

 private:
  IndentedText(std::string_view text, std::unique_ptr<detail::CheckedText> checked);
  std::string_view text_;
  std::unique_ptr<detail::CheckedText> checked_;
};

}  // namespace zorv::json
