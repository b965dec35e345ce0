/*
 * Checks that errors keep their cause's text and payload through wrapping, and that Result
 * separates values from errors.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

struct Code : ErrorPayload {
  explicit Code(int c) : code(c) {}
  int code;
};

TEST(Error, WrapKeepsCauseAndPayloadReachable) {
  Error inner("unavailable: dial tcp", std::make_shared<Code>(14));
  Error outer = Error::Wrap("listing MCP servers: ", inner);
  EXPECT_EQ(outer.text(), "listing MCP servers: unavailable: dial tcp");
  // Wrap gives the outer error no payload, so Find must walk on to the cause.
  ASSERT_NE(outer.Find<Code>(), nullptr);
  EXPECT_EQ(outer.Find<Code>()->code, 14);
  ASSERT_TRUE(outer.cause().has_value());
  EXPECT_EQ(outer.cause()->text(), "unavailable: dial tcp");
  EXPECT_FALSE(Error("plain").Find<Code>());
}

TEST(Error, ResultHoldsValueOrError) {
  Result<int> good(7);
  Result<int> bad(Error("no"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "no");
  // status() copies a held error; only a held value yields Ok.
  EXPECT_FALSE(bad.status().ok());
}

}  // namespace
}  // namespace zorv
