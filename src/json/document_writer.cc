// Writing a Document's value as compact JSON text (Writer::Write), without recursion: nesting is
// bounded only by memory.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "json/escape.h"
#include "json/sort.h"
#include "json/swar.h"
#include "json/tape.h"
#include "json/writer.h"

namespace zorv::json {

namespace {

class DocumentWriter {
 public:
  DocumentWriter(detail::OutBuf& out, const detail::Tape& t) : out_(out), t_(t) {}

  void Run(std::size_t root) {
    Start(root);
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.pos == f.end) {
        const bool object = f.object;
        if (object) members_.resize(f.begin);
        frames_.pop_back();
        out_.Put(object ? '}' : ']');
        continue;
      }
      if (!f.first) out_.Put(',');
      f.first = false;
      std::size_t index;
      if (f.object) {
        QuoteKey(members_[f.pos]);
        out_.Put(':');
        index = members_[f.pos].second;
        ++f.pos;
      } else {
        index = f.pos;
        f.pos = t_.Next(f.pos);
      }
      Start(index);  // may add a frame: f is not used after this
    }
  }

 private:
  struct Frame {
    bool object;
    bool first;
    std::size_t pos, end;  // array: word indices; object: indices into members_
    std::size_t begin;     // object: where its members start in members_
  };

  // Strings of a Document are valid UTF-8; the arena keeps readable bytes after each.
  void Quote(std::string_view s) {
    const bool padded = !t_.InSource(s) || s.data() + s.size() + block::kSize <= t_.source.data() + t_.source.size();
    detail::Quote<detail::From::kValidBytes>(out_, s, padded);
  }

  // A string the reader found to need no escape: copied between quotes.
  void QuotePlain(std::string_view s) {
    char* d = out_.Room(s.size() + 2);
    d[0] = '"';
    std::memcpy(d + 1, s.data(), s.size());
    d[s.size() + 1] = '"';
    out_.Commit(s.size() + 2);
  }

  // A member's key: its word comes just before the value's.
  void QuoteKey(const std::pair<std::string_view, std::size_t>& member) {
    if (detail::IsPlainString(t_.words[member.second - 1])) {
      QuotePlain(member.first);
    } else {
      Quote(member.first);
    }
  }

  // Writes the value at word `i`: a scalar whole, an array or object its opening (and a frame for
  // the rest).
  void Start(std::size_t i) {
    const std::uint64_t w = t_.words[i];
    if (!detail::IsBoxed(w)) {
      out_.Commit(detail::FormatNumberTo(out_.Room(32), detail::NumberOf(w)));
      return;
    }
    switch (detail::TagOf(w)) {
      case detail::kTagNull: out_.Put("null"); return;
      case detail::kTagFalse: out_.Put("false"); return;
      case detail::kTagTrue: out_.Put("true"); return;
      case detail::kTagSourceString:
        if (detail::IsPlainString(w)) {
          QuotePlain(t_.String(w));
          return;
        }
        Quote(t_.String(w));
        return;
      case detail::kTagArenaString:
      case detail::kTagSpanString: Quote(t_.String(w)); return;
      case detail::kTagArray: {
        const std::size_t end = detail::PayloadOf(w);
        if (end == i + 1) {
          out_.Put("[]");
          return;
        }
        out_.Put('[');
        frames_.push_back(Frame{false, true, i + 1, end, 0});
        return;
      }
      default: {
        const std::size_t end = detail::PayloadOf(w);
        if (end == i + 1) {
          out_.Put("{}");
          return;
        }
        out_.Put('{');
        const std::size_t begin = members_.size();
        for (std::size_t k = i + 1; k < end; k = t_.Next(k + 1)) members_.emplace_back(t_.String(t_.words[k]), k + 1);
        detail::SortLastWins(
            members_, begin, [](const auto& m) { return m.first; }, [](const auto& m) { return m.second; });
        frames_.push_back(Frame{true, true, begin, members_.size(), begin});
      }
    }
  }

  detail::OutBuf& out_;
  const detail::Tape& t_;
  std::vector<Frame> frames_;
  std::vector<std::pair<std::string_view, std::size_t>> members_;
};

}  // namespace

Writer& Writer::Write(const Value& v) {
  BeforeValue();
  DocumentWriter(out_, *v.tape_).Run(v.index_);
  return *this;
}

}  // namespace zorv::json
