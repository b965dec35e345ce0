/*
 * Cuts arriving bytes into lines and collects lines into events. Feed passes complete lines to
 * Line and keeps an unfinished tail in partial_; Line fills event_, and a blank line has Dispatch
 * hand it to the sink. Finish comes last, since it reads the leftover tail and reports an event
 * that no blank line ended. After a failure both return the same error again; after a stop both
 * return Ok and read nothing.
 */
#include "mcp/event_stream.h"

#include "text/quote.h"
#include "text/unicode.h"

namespace zorv::mcp {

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
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    Dispatch();
    return Status::Ok();
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return Error("malformed line in SSE stream: " + text::Quote(line));
  }
  std::string_view field = line.substr(0, colon);
  std::string_view value = text::TrimSpace(line.substr(colon + 1));
  if (field == "data") {
    // Tests the flag and not the text, because a first "data:" line may be empty: "data:" followed
    // by "data: x" must give "\nx".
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
  // Clears the state before the sink runs, so nothing of this event can leak into the next.
  event_ = Event{};
  has_data_ = false;
  if (event.empty()) return;
  if (!sink_(std::move(event))) stopped_ = true;
}

}  // namespace zorv::mcp
