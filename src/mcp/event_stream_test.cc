/*
 * Feeds literal streams to the reader and compares the events as flat strings. ReadAll does this
 * for the table of formats and for the test of split input, while the last two tests drive a
 * reader directly to look at its state after a stop and after an error.
 */
#include "mcp/event_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv::mcp {
namespace {

// "name|id|data|retry" per event, or "error: text" when the stream fails.
std::vector<std::string> ReadAll(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> out;
  EventStreamReader reader([&](Event&& e) {
    out.push_back(e.name + "|" + e.id + "|" + e.data + "|" + e.retry);
    return true;
  });
  for (auto piece : pieces) {
    if (Status st = reader.Feed(piece); !st.ok()) {
      out.push_back("error: " + st.error().text());
      return out;
    }
  }
  // Events reported before the failure stay in the list, so a test can check that an error does
  // not take back what came earlier.
  if (Status st = reader.Finish(); !st.ok()) out.push_back("error: " + st.error().text());
  return out;
}

// The error, if the stream has one, is the last entry of `events`, in the form ReadAll gives it.
struct Case {
  const char* name;
  std::string stream;
  std::vector<std::string> events;
};

// The rows hand over the stream in one piece; how it behaves when split is left to
// PiecesReadLikeTheWhole.
TEST(EventStreamReader, LinesFieldsAndEvents) {
  const Case cases[] = {
      {"one message", "event: message\ndata: {\"a\":1}\n\n", {"message||{\"a\":1}|"}},
      {"crlf line ends", "id: 7\r\ndata: x\r\n\r\n", {"|7|x|"}},
      {"lone carriage return does not end a line", "data: a\rb\n\n", {"||a\rb|"}},
      {"every carriage return before the line feed is dropped", "data: x\r\r\n\r\r\ndata: y\n\n", {"||x|", "||y|"}},
      {"carriage returns inside a line stay", "data: a\r\rb\r\n\n", {"||a\r\rb|"}},
      {"data lines join with line feeds", "data: a\ndata:b\ndata:\n\n", {"||a\nb\n|"}},
      {"data lines join across other fields", "data: a\nid: 1\ndata: b\n\n", {"|1|a\nb|"}},
      {"values are trimmed, Unicode spaces included", "data: \t x \xC2\xA0\xE3\x80\x80\n\n", {"||x|"}},
      {"only the first colon splits", "data: http://x:1\n\n", {"||http://x:1|"}},
      {"comments and unknown fields are skipped", ": hello\nfoo: bar\nDATA: no\ndata : no\n\n", {}},
      {"empty events are not reported", "\n\n\n: ping\n\n", {}},
      {"priming event: id with empty data", "id: p1\ndata:\n\n", {"|p1||"}},
      {"retry is kept as sent", "retry: 1500\n\nretry: soon\n\n", {"|||1500", "|||soon"}},
      {"end of stream ends the event", "event: message\ndata: {}", {"message||{}|"}},
      {"several events", "data: 1\n\ndata: 2\n\n\ndata: 3\n\n", {"||1|", "||2|", "||3|"}},
      {"fields do not leak into the next event", "event: a\nid: 1\ndata: x\n\ndata: y\n\n", {"a|1|x|", "||y|"}},
      {"line without a colon",
       "data: 1\n\nnonsense\ndata: 2\n\n",
       {"||1|", "error: malformed line in SSE stream: \"nonsense\""}},
      {"unterminated line without a colon",
       "data: 1\n\nnonsense",
       {"||1|", "error: malformed line in SSE stream: \"nonsense\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll({c.stream}), c.events) << c.name;
  }
}

// The network splits streams anywhere; every split must read like the whole.
TEST(EventStreamReader, PiecesReadLikeTheWhole) {
  std::string stream =
      "event: message\r\nid: 1\r\ndata: {\"a\":\r\ndata: 1}\r\n\r\n: c\n\ndata: \xC2\xA0z\n\ndata: end";
  auto whole = ReadAll({stream});
  // Guards against comparing empty with empty: the three events are the message, "z" and the
  // unterminated "end", while the comment block yields none.
  ASSERT_EQ(whole.size(), 3u);
  // Each pair i <= j gives three pieces, empty ones included. Some cuts fall between "\r" and "\n"
  // or inside the two bytes of the no-break space, so trimming must wait for the whole line.
  for (std::size_t i = 0; i <= stream.size(); ++i) {
    for (std::size_t j = i; j <= stream.size(); ++j) {
      std::string_view s(stream);
      EXPECT_EQ(ReadAll({s.substr(0, i), s.substr(i, j - i), s.substr(j)}), whole) << i << "," << j;
    }
  }
}

TEST(EventStreamReader, StopsWhenTheSinkSaysSo) {
  int seen = 0;
  EventStreamReader reader([&](Event&&) { return ++seen < 2; });
  // The sink refuses more at the second event, so the line without a colon is never read and
  // cannot turn the stop into an error.
  ASSERT_TRUE(reader.Feed("data: 1\n\ndata: 2\n\ndata: 3\n\nbroken line\n").ok());
  EXPECT_TRUE(reader.Finish().ok());
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(reader.stopped());
}

TEST(EventStreamReader, StaysFailed) {
  EventStreamReader reader([](Event&&) { return true; });
  EXPECT_FALSE(reader.Feed("oops\n").ok());
  // This input is well formed by itself; it fails only because the reader remembers the first
  // error.
  EXPECT_FALSE(reader.Feed("data: x\n\n").ok());
  EXPECT_FALSE(reader.Finish().ok());
}

}  // namespace
}  // namespace zorv::mcp
