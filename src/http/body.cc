#include <algorithm>
#include <new>

#include "http/http.h"
#include "platform/platform.h"

namespace zorv::http {

namespace {
// Room that untouched costs address space only: plenty of it in a 64-bit process, so a large
// announced body gets all its room at once (no copy as it grows); a 32-bit one steps up to it.
constexpr std::size_t kUpFront = sizeof(void*) >= 8 ? std::size_t{1} << 30 : std::size_t{64} << 20;
// A large body's pages are made ready a step or two ahead of what has arrived: the system backs
// them in one go for far less than a fault per page as the body fills them, and a body that
// stops short claims no more than that ahead.
constexpr std::size_t kAhead = std::size_t{4} << 20;
}  // namespace

std::size_t AnnouncedBodySize(const Headers& headers) {
  std::string_view v = headers.Get("Content-Length");
  if (v.empty() || v.size() > 18) return 0;
  std::size_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

void AppendBody(std::string& body, std::string_view chunk, std::size_t expected) {
  const std::size_t need = body.size() + chunk.size();
  if (need > body.capacity() && expected >= need) {
    const std::size_t room = std::max(need, std::min(expected, std::max(kUpFront, 2 * body.capacity())));
    try {
      body.reserve(room);
    } catch (const std::bad_alloc&) {
      // The room was a guess; the append below asks for no more than it needs.
    }
  }
  const std::size_t before = body.size();
  body.append(chunk);
  if (body.capacity() >= 4 * kAhead && (before == 0 || before / kAhead != body.size() / kAhead)) {
    const std::size_t from = (body.size() / kAhead + (before == 0 ? 0 : 1)) * kAhead;
    const std::size_t to = std::min(body.capacity(), (body.size() / kAhead + 2) * kAhead);
    if (to > from) platform::PrepareForWriting(body.data() + from, to - from);
  }
}

}  // namespace zorv::http
