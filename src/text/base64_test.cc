#include "text/base64.h"

#include <gtest/gtest.h>

#include <utility>

namespace zorv::text {
namespace {

// Each input under both of Go's standard encodings: StdEncoding (padded) and RawStdEncoding.
// An expectation is the decoded bytes, or "@N" for "illegal base64 data at input byte N".
TEST(DecodeBase64, AsGosStdAndRawStdEncodings) {
  struct Case {
    std::string in, padded, unpadded;
  } cases[] = {
      {"", "", ""},
      {"aGk=", "hi", "@3"},
      {"aGk", "@0", "hi"},  // an incomplete last quantum: where it starts
      {"aGVsbG8=", "hello", "@7"},
      {"aGVsbG8", "@4", "hello"},
      {"aGVsbG8h", "hello!", "hello!"},
      {"aGVsbG8hIQ", "@8", "hello!!"},
      {"a", "@0", "@0"},
      {"aGVsb", "@4", "@4"},
      {"aR==", "i", "@2"},  // bits left over in the last character are ignored
      {"/+/+", "\xff\xef\xfe", "\xff\xef\xfe"},
      {"aG-_", "@2", "@2"},  // the URL alphabet is not the standard one
      {"aGk*", "@3", "@3"},
      // Padding in the wrong place, too little, too much, or followed by more.
      {"aG=k", "@2", "@2"},
      {"a===", "@1", "@1"},
      {"====", "@0", "@0"},
      {"aG=", "@3", "@2"},
      {"aG=a", "@2", "@2"},
      {"aGk==", "@4", "@3"},
      {"aGk=aGk=", "@4", "@3"},
      // Line breaks are skipped anywhere, but still count in offsets.
      {"aG\r\nk=", "hi", "@5"},
      {"\naGk=\n", "hi", "@4"},
      {"aG=\n=", "h", "@2"},
      {"aG=\na", "@3", "@2"},
      {"aGk=\nx", "@5", "@3"},
      {"aGVs\nbG8", "@5", "hello"},
      {"aGk\n", "@1", "hi"},  // Go counts back the quantum's characters, not its line breaks
      {"\n\r", "", ""},
  };
  for (const Case& c : cases) {
    for (auto [padding, want] :
         {std::pair{Base64Padding::kPadded, c.padded}, std::pair{Base64Padding::kUnpadded, c.unpadded}}) {
      SCOPED_TRACE(c.in + (padding == Base64Padding::kPadded ? " (padded)" : " (unpadded)"));
      Result<std::string> got = DecodeBase64(c.in, padding);
      Status checked = CheckBase64(c.in, padding);
      if (!want.empty() && want[0] == '@') {
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text(), "illegal base64 data at input byte " + want.substr(1));
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error().text(), got.error().text());
      } else {
        ASSERT_TRUE(got.ok()) << got.error().text();
        EXPECT_EQ(*got, want);
        EXPECT_TRUE(checked.ok());
      }
    }
  }
}

TEST(DecodeBase64, EveryByteValue) {
  const std::string encoded =
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9Q"
      "UVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6Ch"
      "oqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy"
      "8/T19vf4+fr7/P3+/w==";
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  Result<std::string> got = DecodeBase64(encoded, Base64Padding::kPadded);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, all);
  EXPECT_EQ(EncodeBase64(all), encoded);
}

TEST(EncodeBase64, ShortQuantaArePadded) {
  for (auto [in, want] : {std::pair{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"Hello, \xe4\xb8\x96\xe7\x95\x8c", "SGVsbG8sIOS4lueVjA=="}}) {
    EXPECT_EQ(EncodeBase64(in), want) << in;
  }
}

}  // namespace
}  // namespace zorv::text
