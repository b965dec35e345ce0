// Incremental reader of server-sent event streams, the form in which MCP servers answer a request
// when they may send more than one message. Bytes go in as they arrive from the network; whole
// events come out as soon as the blank line that ends them has been read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::mcp {

struct Event {
  std::string name;   // the "event" field
  std::string id;     // the "id" field
  std::string data;   // the "data" lines, joined with line feeds
  std::string retry;  // the "retry" field as sent (milliseconds, when it reads as a number)

  bool empty() const { return name.empty() && id.empty() && data.empty() && retry.empty(); }
};

// Lines end at a line feed, carriage returns before it are dropped; a line is "field: value"
// with the value trimmed of surrounding white space. Only the four fields above are kept; other
// fields and comment lines (starting with ":") are skipped. A blank line, or the end of the stream,
// ends an event; events with no field set are not reported. A non-blank line without a colon
// makes the stream unreadable.
class EventStreamReader {
 public:
  // Receives each finished event; returning false stops the reader (later input is ignored).
  using Sink = std::function<bool(Event&& event)>;

  explicit EventStreamReader(Sink sink) : sink_(std::move(sink)) {}

  // Reads the next piece of the stream. After an error, or once the sink has asked to stop, the
  // reader ignores everything that follows.
  Status Feed(std::string_view bytes);

  // The stream has ended: reads a last line that lacks its line feed and reports the pending event.
  Status Finish();

  bool stopped() const { return stopped_; }

 private:
  Status Line(std::string_view line);
  void Dispatch();

  Sink sink_;
  std::string partial_;  // the unfinished line carried over from the previous piece
  Event event_;
  bool has_data_ = false;  // a "data" line was read for event_ (so the next one joins with "\n")
  bool stopped_ = false;
  std::optional<Error> failure_;
};

}  // namespace zorv::mcp
