#include "mcp/event_stream.h"

#include <cstdint>

#include "mcp/quote.h"

namespace zorv::mcp {
namespace {

// Length of the white-space character that starts (or, with `back`, ends) `s`, or 0. White space
// is Unicode's, as servers written in other languages trim it.
std::size_t SpaceAt(std::string_view s, bool back) {
  if (s.empty()) return 0;
  unsigned char c = back ? s.back() : s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  // Decode the multi-byte sequence at the front or back; only two- and three-byte forms can be spaces.
  for (std::size_t len : {std::size_t{2}, std::size_t{3}}) {
    if (s.size() < len) break;
    std::string_view seq = back ? s.substr(s.size() - len) : s.substr(0, len);
    auto b0 = static_cast<unsigned char>(seq[0]);
    std::uint32_t r;
    if (len == 2) {
      if ((b0 & 0xE0) != 0xC0 || (static_cast<unsigned char>(seq[1]) & 0xC0) != 0x80) continue;
      r = (b0 & 0x1Fu) << 6 | (static_cast<unsigned char>(seq[1]) & 0x3Fu);
    } else {
      if ((b0 & 0xF0) != 0xE0 || (static_cast<unsigned char>(seq[1]) & 0xC0) != 0x80 ||
          (static_cast<unsigned char>(seq[2]) & 0xC0) != 0x80)
        continue;
      r = (b0 & 0x0Fu) << 12 | (static_cast<unsigned char>(seq[1]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(seq[2]) & 0x3Fu);
    }
    bool space = r == 0x85 || r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 ||
                 r == 0x2029 || r == 0x202F || r == 0x205F || r == 0x3000;
    return space ? len : 0;
  }
  return 0;
}

std::string_view TrimSpace(std::string_view s) {
  while (std::size_t n = SpaceAt(s, false)) s.remove_prefix(n);
  while (std::size_t n = SpaceAt(s, true)) s.remove_suffix(n);
  return s;
}

}  // namespace

Status EventStreamReader::Feed(std::string_view bytes) {
  if (failure_) return *failure_;
  while (!stopped_ && !bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      partial_.append(bytes);
      break;
    }
    Status st;
    if (partial_.empty()) {
      st = Line(bytes.substr(0, nl));
    } else {
      partial_.append(bytes.substr(0, nl));
      std::string line = std::move(partial_);
      partial_.clear();
      st = Line(line);
    }
    bytes.remove_prefix(nl + 1);
    if (!st.ok()) {
      failure_ = st.error();
      return st;
    }
  }
  return Status::Ok();
}

Status EventStreamReader::Finish() {
  if (failure_) return *failure_;
  if (stopped_) return Status::Ok();
  if (!partial_.empty()) {
    std::string line = std::move(partial_);
    partial_.clear();
    Status st = Line(line);
    if (!st.ok()) {
      failure_ = st.error();
      return st;
    }
  }
  if (!stopped_) Dispatch();
  return Status::Ok();
}

Status EventStreamReader::Line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    Dispatch();
    return Status::Ok();
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return Error("malformed line in SSE stream: " + Quote(line));
  }
  std::string_view field = line.substr(0, colon);
  std::string_view value = TrimSpace(line.substr(colon + 1));
  if (field == "data") {
    if (has_data_) event_.data += '\n';
    event_.data.append(value);
    has_data_ = true;
  } else if (field == "event") {
    event_.name.assign(value);
  } else if (field == "id") {
    event_.id.assign(value);
  } else if (field == "retry") {
    event_.retry.assign(value);
  }
  return Status::Ok();
}

void EventStreamReader::Dispatch() {
  Event event = std::move(event_);
  event_ = Event{};
  has_data_ = false;
  if (event.empty()) return;
  if (!sink_(std::move(event))) stopped_ = true;
}

}  // namespace zorv::mcp
