/*
 * Reads JSON values out of a flat tape of words and stores the decoded strings some of those words
 * refer to. A Value or an iterator is just a tape pointer and a word index: the word there tells
 * the kind, and Tape::Next steps over a whole subtree at once. The Document owns the tape they
 * point into, and strings come back as views of its source text or its arena blocks. Key lookup
 * walks the members front to back, with a case-folding comparison that settles ASCII pairs without
 * building folded copies.
 */
#include "json/value.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "json/tape.h"
#include "platform/platform.h"

namespace zorv::json {

using detail::Tape;

namespace detail {

char* Arena::NewBlock(std::size_t size) {
  Block b{nullptr, 0};
  // Room for the entry is made before the block is allocated, so the push_back at the end cannot
  // throw and lose the block.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);  // no leak below
  if (size >= kMapThreshold) {
    b.data = static_cast<char*>(MapLarge(size, b.mapped));
    platform::AdviseHugePages(b.data, b.mapped);
  } else {
    b.data = static_cast<char*>(std::malloc(size));
    if (!b.data) throw std::bad_alloc();
  }
  blocks_.push_back(b);
  return b.data;
}

Arena::~Arena() {
  for (const Block& b : blocks_) {
    // A nonzero `mapped` is the one record of how a block was allocated, and so of how it must be
    // released.
    if (b.mapped) {
      UnmapLarge(b.data, b.mapped);
    } else {
      std::free(b.data);
    }
  }
}

std::uint64_t Arena::Add(std::string_view s, bool& ok) {
  // Ten bytes hold any 64-bit length at seven bits each. A length of 300 is written as 0xAC 0x02:
  // the low seven bits with the continuation bit, then 2.
  char header[10];
  std::size_t h = 0;
  for (std::uint64_t n = s.size();; n >>= 7) {
    header[h++] = static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
    if (n < 0x80) break;
  }
  std::size_t need = h + s.size() + kReadPad;
  char* at;
  std::size_t block, offset;
  if (need > kBlockSize / 4) {
    // Large strings get a block of their own, so ordinary blocks stay densely used.
    at = NewBlock(need);
    // `current_` stays as it was, so later small strings go on filling the ordinary block.
    block = blocks_.size() - 1;
    offset = 0;
  } else {
    // Sizes start at zero, so the first small string allocates here. `need` is at most a quarter
    // of kBlockSize, so the cap never makes a block too small for it.
    if (used_ + need > size_) {
      // Blocks grow from small (most documents have few escaped strings) to kBlockSize.
      size_ = std::min(kBlockSize, std::max(size_ * 2, std::max<std::size_t>(need, 4096)));
      NewBlock(size_);
      current_ = blocks_.size() - 1;
      used_ = 0;
    }
    block = current_;
    offset = used_;
    at = blocks_[current_].data + used_;
    used_ += need - kReadPad;  // the next string may begin within this one's pad
  }
  // The reference has 20 bits for the block index; a larger one would spill out of the 48-bit
  // payload into the tag.
  if (block >= (std::size_t{1} << 20)) {
    ok = false;
    return 0;
  }
  std::memcpy(at, header, h);
  std::memcpy(at + h, s.data(), s.size());
  ok = true;
  return (std::uint64_t{block} << 28) | offset;
}

std::string_view Arena::Get(std::uint64_t ref) const {
  const char* p = blocks_[ref >> 28].data + (ref & ((1 << 28) - 1));
  std::uint64_t n = 0;
  // Reverses the header Add wrote: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
  for (int shift = 0;; shift += 7) {
    auto b = static_cast<unsigned char>(*p++);
    n |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) break;
  }
  return std::string_view(p, n);
}

}  // namespace detail

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "bool";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "?";
}

Kind Value::kind() const {
  std::uint64_t w = tape_->words[index_];
  if (!detail::IsBoxed(w)) return Kind::kNumber;
  switch (detail::TagOf(w)) {
    case detail::kTagNull: return Kind::kNull;
    case detail::kTagFalse:
    case detail::kTagTrue: return Kind::kBool;
    case detail::kTagSourceString:
    case detail::kTagArenaString:
    case detail::kTagSpanString: return Kind::kString;
    case detail::kTagArray: return Kind::kArray;
    // A tag has three bits and the other seven values are handled above, so this is kTagObject.
    default: return Kind::kObject;
  }
}

bool Value::as_bool() const {
  std::uint64_t w = tape_->words[index_];
  return detail::IsBoxed(w) && detail::TagOf(w) == detail::kTagTrue;
}

double Value::as_number() const {
  std::uint64_t w = tape_->words[index_];
  return detail::IsBoxed(w) ? 0 : detail::NumberOf(w);
}

std::string_view Value::as_string() const {
  // Tape::String takes any tag it does not know for a source string, so other kinds must be turned
  // away first.
  if (!is_string()) return {};
  return tape_->String(tape_->words[index_]);
}

Range<ElementIterator> Value::elements() const {
  // Iterators compare by index alone, so two equal indexes make an empty range.
  if (!is_array()) return {ElementIterator(tape_, 0), ElementIterator(tape_, 0)};
  // For [1,[2]] at word 0 the words are array, 1, array, 2: iteration visits words 1 and 2, then
  // jumps to the end at 4.
  return {ElementIterator(tape_, index_ + 1), ElementIterator(tape_, tape_->Next(index_))};
}

Range<MemberIterator> Value::members() const {
  if (!is_object()) return {MemberIterator(tape_, 0), MemberIterator(tape_, 0)};
  return {MemberIterator(tape_, index_ + 1), MemberIterator(tape_, tape_->Next(index_))};
}

std::optional<Value> Value::Find(std::string_view key) const {
  std::optional<Value> found;
  // No early exit: a later duplicate has to replace an earlier match.
  for (const Member& m : members())
    if (m.key == key) found = m.value;
  return found;
}

std::optional<Value> Value::FindField(std::string_view name) const {
  std::optional<Value> found;
  // An exact match gets no preference over a folded one: in {"id":1,"ID":2} the name "id" finds 2.
  for (const Member& m : members())
    if (m.key == name || EqualFold(m.key, name)) found = m.value;
  return found;
}

ElementIterator& ElementIterator::operator++() {
  index_ = tape_->Next(index_);
  return *this;
}

Member MemberIterator::operator*() const {
  return Member{tape_->String(tape_->words[index_]), Value(tape_, index_ + 1)};
}

MemberIterator& MemberIterator::operator++() {
  // A key takes one word, so the value starts at `index_ + 1`, and Next skips all of it.
  index_ = tape_->Next(index_ + 1);
  return *this;
}

Document::Document(std::unique_ptr<Tape> tape) : tape_(std::move(tape)) {}
// These are defaulted here because Tape is incomplete in value.h, and unique_ptr needs the whole
// type to delete it.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const { return Value(tape_.get(), 0); }

namespace {

// Appends Go's folded form of the next rune of `s` at `i` (upper-case ASCII; the few
// non-ASCII letters whose folding lands on ASCII; everything else as it is).
void FoldNext(std::string_view s, std::size_t& i, std::string& out) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    ++i;
    return;
  }
  struct Special {
    std::string_view utf8;
    char folded;
  };
  static constexpr Special kSpecial[] = {
      {"\xC5\xBF", 'S'},      // U+017F LATIN SMALL LETTER LONG S
      {"\xE2\x84\xAA", 'K'},  // U+212A KELVIN SIGN
      {"\xC4\xB0", 'I'},      // U+0130 LATIN CAPITAL LETTER I WITH DOT ABOVE
      {"\xC4\xB1", 'I'},      // U+0131 LATIN SMALL LETTER DOTLESS I
  };
  for (const Special& sp : kSpecial) {
    if (s.substr(i, sp.utf8.size()) == sp.utf8) {
      out += sp.folded;
      i += sp.utf8.size();
      return;
    }
  }
  // Other sequences pass through byte by byte. A continuation byte cannot start a false match,
  // since each special form begins with a lead byte.
  out += static_cast<char>(c);
  ++i;
}

std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) FoldNext(s, i, out);
  return out;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  // Folding keeps the length of ASCII text: ASCII keys of another length than the field's (most
  // keys a record is asked about) differ without being folded.
  auto ascii = [](std::string_view s) {
    for (char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  // Length decides only when both are ASCII: the three-byte Kelvin sign equals the one-byte "k".
  if (a.size() != b.size() && ascii(a) && ascii(b)) return false;
  if (a.size() == b.size()) {
    bool ascii_equal = true;
    for (std::size_t i = 0; i < a.size() && ascii_equal; ++i) {
      auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) {
        // Equal lengths can still hide different spellings: long s then "s" and "s" then long s
        // both fold to "SS", so the full fold must decide.
        ascii_equal = false;
        break;
      }
      if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
      if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
      if (x != y) return false;
    }
    if (ascii_equal) return true;
  }
  return Fold(a) == Fold(b);
}

int MatchField(std::string_view key, std::span<const std::string_view> fields) {
  // The exact pass runs over all fields first: with fields "ID", "id" the key "id" gives 1, while
  // "Id" gives 0.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == key) return static_cast<int>(i);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (EqualFold(fields[i], key)) return static_cast<int>(i);
  return -1;
}

}  // namespace zorv::json
