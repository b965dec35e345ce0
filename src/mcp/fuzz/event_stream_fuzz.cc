// Fuzzes the event-stream reader with arbitrary bytes, split into pieces as a network would, and
// checks that the pieces read exactly like the whole stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/event_stream.h"

namespace {

std::vector<std::string> Read(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> out;
  zorv::mcp::EventStreamReader reader([&](zorv::mcp::Event&& e) {
    out.push_back(e.name + '\0' + e.id + '\0' + e.data + '\0' + e.retry);
    return out.size() < 1000;
  });
  for (auto p : pieces) {
    if (auto st = reader.Feed(p); !st.ok()) {
      out.push_back("error: " + st.error().text());
      return out;
    }
  }
  if (auto st = reader.Finish(); !st.ok()) out.push_back("error: " + st.error().text());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose where to cut the rest.
  std::size_t a = data[0], b = data[1];
  std::string_view s(reinterpret_cast<const char*>(data + 2), size - 2);
  a = s.empty() ? 0 : a % (s.size() + 1);
  b = s.empty() ? 0 : a + b % (s.size() - a + 1);
  auto whole = Read({s});
  auto pieces = Read({s.substr(0, a), s.substr(a, b - a), s.substr(b)});
  if (whole != pieces) std::abort();
  return 0;
}
