#include <gtest/gtest.h>

#include <string>

#include "http/http.h"

namespace zorv::http {
namespace {

TEST(Body, AnnouncedSizeIsAPlainDecimalContentLength) {
  const struct {
    const char* value;  // nullptr: no Content-Length
    std::size_t size;
  } cases[] = {
      {nullptr, 0}, {"", 0},    {"0", 0},   {"1234", 1234}, {"104857600", 104857600},
      {"-1", 0},    {"12a", 0}, {" 12", 0}, {"1e9", 0},     {"99999999999999999999999", 0},
  };
  for (const auto& c : cases) {
    Headers h;
    if (c.value != nullptr) h.Add("content-length", c.value);
    EXPECT_EQ(AnnouncedBodySize(h), c.size) << (c.value ? c.value : "(none)");
  }
}

TEST(Body, RoomIsMadeTowardTheAnnouncedSizeWithinBounds) {
  const std::string chunk(16 << 10, 'x');
  {
    // Announced and true: one allocation of the whole size.
    std::string body;
    const std::size_t size = 10 * chunk.size() + 7;
    AppendBody(body, chunk, size);
    EXPECT_EQ(body.capacity(), size);
  }
  {
    // Announced far too big: no more than 1 GiB up front (64 MiB in a 32-bit process).
    std::string body;
    AppendBody(body, chunk, std::size_t{8} << 30);
    EXPECT_LE(body.capacity(), sizeof(void*) >= 8 ? std::size_t{1} << 30 : std::size_t{64} << 20);
    EXPECT_EQ(body, chunk);
  }
  {
    // Announced too small: the body still grows to what arrives, without a step per chunk.
    std::string body;
    std::size_t grew = 0, last = 0;
    for (int i = 0; i < 100; ++i) {
      AppendBody(body, chunk, 3 * chunk.size());
      if (body.capacity() != last) {
        ++grew;
        last = body.capacity();
      }
    }
    EXPECT_EQ(body.size(), 100 * chunk.size());
    EXPECT_LT(grew, 10u);
  }
}

}  // namespace
}  // namespace zorv::http
