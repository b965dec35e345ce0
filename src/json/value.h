// Generic JSON values as zorv reads them: object, array, string, 64-bit float, boolean, null,
// with the semantics of Go's encoding/json (last duplicate key wins, invalid UTF-8 becomes U+FFFD).
//
// A Document keeps the whole value in one flat tape of 8-byte words plus the source text, so that
// a tool result of tens of megabytes costs little more than its own size. A Value is a cheap
// handle into a Document; it stays valid as long as the Document lives (moving the Document
// is fine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorv::json {

namespace detail {
struct Tape;
}

enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind kind);

class Value;

struct Member;

class ElementIterator;
class MemberIterator;

template <class It>
struct Range {
  It b, e;
  It begin() const { return b; }
  It end() const { return e; }
};

class Value {
 public:
  Kind kind() const;
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_number() const { return kind() == Kind::kNumber; }
  bool is_string() const { return kind() == Kind::kString; }
  bool is_array() const { return kind() == Kind::kArray; }
  bool is_object() const { return kind() == Kind::kObject; }

  // Each accessor returns the zero value (false, 0, "") for a value of another kind.
  bool as_bool() const;
  double as_number() const;
  std::string_view as_string() const;

  // Elements of an array, in order; empty for other kinds.
  Range<ElementIterator> elements() const;
  // Members of an object in input order, duplicate keys included; empty for other kinds.
  Range<MemberIterator> members() const;

  // The last member whose key equals `key` byte for byte (the last duplicate wins).
  std::optional<Value> Find(std::string_view key) const;
  // The last member whose key matches the record field `name` exactly or without regard to
  // letter case (EqualFold): what Go's decoder ends up with for a field that no other field of
  // the record folds to.
  std::optional<Value> FindField(std::string_view name) const;

 private:
  friend class Document;
  friend class Writer;
  friend class ElementIterator;
  friend class MemberIterator;
  Value(const detail::Tape* tape, std::size_t index) : tape_(tape), index_(index) {}
  const detail::Tape* tape_;
  std::size_t index_;
};

struct Member {
  std::string_view key;
  Value value;
};

class ElementIterator {
 public:
  Value operator*() const { return Value(tape_, index_); }
  ElementIterator& operator++();
  bool operator==(const ElementIterator& o) const { return index_ == o.index_; }

 private:
  friend class Value;
  ElementIterator(const detail::Tape* tape, std::size_t index) : tape_(tape), index_(index) {}
  const detail::Tape* tape_;
  std::size_t index_;
};

class MemberIterator {
 public:
  Member operator*() const;
  MemberIterator& operator++();
  bool operator==(const MemberIterator& o) const { return index_ == o.index_; }

 private:
  friend class Value;
  MemberIterator(const detail::Tape* tape, std::size_t index) : tape_(tape), index_(index) {}
  const detail::Tape* tape_;
  std::size_t index_;  // the member's key
};

// One parsed JSON value and the storage behind it. Made by Parse (reader.h).
class Document {
 public:
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Value root() const;

 private:
  friend class Reader;
  explicit Document(std::unique_ptr<detail::Tape> tape);
  std::unique_ptr<detail::Tape> tape_;
};

// Go's case-insensitive comparison of an object key with a record field's name (encoding/json's
// foldName), for ASCII field names: ASCII letters without regard to case, and the non-ASCII
// letters that fold onto ASCII ones (U+017F long s as S, U+212A Kelvin sign as K, U+0130 and
// U+0131 as I). Other non-ASCII characters compare exactly, which cannot make a key match an
// ASCII name.
bool EqualFold(std::string_view a, std::string_view b);

// Which of a record's `fields` an object key fills, as Go's decoder decides: the field spelled
// exactly like the key, else the first field equal to it by EqualFold; -1 when none. Decoding a
// record applies the members in input order, so a later member overwrites an earlier one.
int MatchField(std::string_view key, std::span<const std::string_view> fields);

}  // namespace zorv::json
