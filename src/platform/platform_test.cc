#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/socket.h"
#include "platform/utf16.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zorv::platform {
namespace {

TEST(Utf16ToUtf8, PairsJoinAndLoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(u"h\u00e9llo \u2014 \u2713"), "h\xc3\xa9llo \xe2\x80\x94 \xe2\x9c\x93");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(lone, 4)),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
  EXPECT_EQ(Utf16ToUtf8(u""), "");
}

TEST(Utf8ToUtf16Stream, KeepsASequenceCutBetweenPiecesUntilItsRestArrives) {
  const std::string text = "\xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80";  // é — 😀
  const std::u16string whole = u"\u00e9\u2014\U0001F600";
  // Every way of cutting the text in two gives the same characters, none of them early.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8ToUtf16Stream s;
    std::u16string got = s.Convert(text.substr(0, cut));
    got += s.Convert(text.substr(cut));
    EXPECT_EQ(got, whole) << "cut at " << cut;
  }
  Utf8ToUtf16Stream bytewise;
  std::u16string got;
  for (char c : text) got += bytewise.Convert(std::string(1, c));
  EXPECT_EQ(got, whole);
}

TEST(Utf8ToUtf16Stream, InvalidBytesBecomeOneReplacementCharacterEach) {
  Utf8ToUtf16Stream s;
  // A stray continuation byte, an encoded surrogate (three bytes, three errors), a cut sequence
  // followed by ASCII, and a byte that never starts a sequence.
  EXPECT_EQ(s.Convert("a\x80"
                      "b\xed\xa0\x80"
                      "c\xe2\x80"
                      "d\xff"),
            u"a\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD\uFFFDd\uFFFD");
  // An incomplete sequence at the end waits; what follows decides.
  EXPECT_EQ(s.Convert("\xe2\x80"), u"");
  EXPECT_EQ(s.Convert("x"), u"\uFFFD\uFFFDx");
}

TEST(SplitCommandLine, FollowsTheWindowsConventions) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {R"(zorv.exe a b)", {"zorv.exe", "a", "b"}},
      {"  zorv\t a   \t b  ", {"zorv", "a", "b"}},
      {R"(zorv "a b" "")", {"zorv", "a b", ""}},
      {R"(zorv a"b c"d)", {"zorv", "ab cd"}},
      {R"(zorv a\b c\\d)", {"zorv", R"(a\b)", R"(c\\d)"}},
      {R"(zorv \"a\" \\"b c" \\\"d)", {"zorv", R"("a")", R"(\b c)", R"(\"d)"}},
      {R"(zorv "a""b" c)", {"zorv", R"(a"b c)"}},
      {R"(zorv "a""b c")", {"zorv", R"(a"b)", "c"}},
      {R"(zorv "C:\dir\\" x)", {"zorv", R"(C:\dir\)", "x"}},
      {"zorv h\xc3\xa9llo \"\xe2\x80\x94 \xe2\x9c\x93\"", {"zorv", "h\xc3\xa9llo", "\xe2\x80\x94 \xe2\x9c\x93"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value);
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

TEST(Getenv, TellsUnsetFromEmpty) {
  SetEnv("ZORV_PLATFORM_TEST", nullptr);
  EXPECT_EQ(Getenv("ZORV_PLATFORM_TEST"), std::nullopt);
  SetEnv("ZORV_PLATFORM_TEST", "");
  EXPECT_EQ(Getenv("ZORV_PLATFORM_TEST"), std::optional<std::string>(""));
  SetEnv("ZORV_PLATFORM_TEST", "http://127.0.0.1:1/x");
  EXPECT_EQ(Getenv("ZORV_PLATFORM_TEST"), std::optional<std::string>("http://127.0.0.1:1/x"));
  // Longer than any first guess at a buffer.
  std::string longValue(5000, 'v');
  SetEnv("ZORV_PLATFORM_TEST", longValue.c_str());
  EXPECT_EQ(Getenv("ZORV_PLATFORM_TEST"), std::optional<std::string>(longValue));
  SetEnv("ZORV_PLATFORM_TEST", nullptr);
}

#ifdef _WIN32
TEST(Getenv, ReadsTheWideEnvironmentAsUtf8) {
  SetEnvironmentVariableW(L"ZORV_PLATFORM_TEST", L"h\u00e9llo \u2014 \u2713");
  EXPECT_EQ(Getenv("ZORV_PLATFORM_TEST"), std::optional<std::string>("h\xc3\xa9llo \xe2\x80\x94 \xe2\x9c\x93"));
  SetEnvironmentVariableW(L"ZORV_PLATFORM_TEST", nullptr);
}
#endif

TEST(MapMemory, GivesAlignedZeroedWritableMemory) {
  constexpr std::size_t kAlign = 2 << 20;
  for (std::size_t bytes : {kAlign, 3 * kAlign, 64 * kAlign}) {
    auto* p = static_cast<unsigned char*>(MapMemory(bytes, kAlign));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kAlign, 0u) << bytes;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    p[0] = 1;
    p[bytes - 1] = 2;
    AdviseHugePages(p, bytes);
    UnmapMemory(p, bytes);
  }
  // A size the address space cannot hold fails instead of wrapping around.
  EXPECT_EQ(MapMemory(SIZE_MAX - 4096, kAlign), nullptr);
}

TEST(PrepareForWriting, LeavesMemoryAsItWasWhateverTheRange) {
  // Pages already written keep their bytes; ranges that are not whole pages, or empty, are fine.
  std::vector<unsigned char> v(3 << 20, 7);
  v[100] = 1;
  PrepareForWriting(v.data(), v.size());
  PrepareForWriting(v.data() + 1, 4000);
  PrepareForWriting(v.data() + 5, 0);
  EXPECT_EQ(v[100], 1);
  EXPECT_EQ(std::count(v.begin(), v.end(), 7), static_cast<std::ptrdiff_t>(v.size() - 1));
  auto* p = static_cast<unsigned char*>(MapMemory(2 << 20, 4096));
  ASSERT_NE(p, nullptr);
  PrepareForWriting(p + 10, (2 << 20) - 10);
  EXPECT_EQ(std::count(p, p + (2 << 20), 0), 2 << 20);
  UnmapMemory(p, 2 << 20);
}

TEST(StrtodC, ReadsNumbersAsTheCLocaleDoes) {
  struct Case {
    const char* text;
    double value;
    std::size_t used;
  };
  const Case cases[] = {
      {"1.5", 1.5, 3},
      {"-0.1e-2x", -0.001, 7},
      {"0x1p-2", 0.25, 6},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, 23},
      {"9007199254740993", 9007199254740992.0, 16},  // halfway: to even
      {"1e400", HUGE_VAL, 5},
      {"1,5", 1, 1},
  };
  for (const auto& c : cases) {
    char* end = nullptr;
    EXPECT_EQ(StrtodC(c.text, &end), c.value) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.used) << c.text;
  }
  char* end = nullptr;
  EXPECT_TRUE(std::isinf(StrtodC("-Infinity", &end)));
  EXPECT_TRUE(std::isnan(StrtodC("nan", &end)));
}

#ifdef _WIN32
// Wine answers FormatMessage with texts of its own; the program passes on whatever the system says.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
#endif

TEST(SystemErrorText, NamesRefusedAndResetConnectionsInTheSystemsWords) {
#ifdef _WIN32
  const bool wine = UnderWine();
  EXPECT_EQ(
      SystemErrorText(Calls().refused),
      wine ? "Connection refused." : "No connection could be made because the target machine actively refused it.");
  EXPECT_EQ(SystemErrorText(Calls().reset),
            wine ? "Connection reset by peer." : "An existing connection was forcibly closed by the remote host.");
  EXPECT_EQ(SystemErrorText(0x7fff0001), "winapi error #2147418113");
  EXPECT_STREQ(Calls().connect, "connectex");
  EXPECT_STREQ(Calls().read, "wsarecv");
#else
  EXPECT_EQ(SystemErrorText(Calls().refused), "connection refused");
  EXPECT_EQ(SystemErrorText(Calls().reset), "connection reset by peer");
  EXPECT_STREQ(Calls().connect, "connect");
  EXPECT_STREQ(Calls().read, "read");
#endif
}

TEST(OpenSocket, GivesAUsableSocket) {
  Socket s = OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, kInvalidSocket);
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
}

TEST(StartedFromDesktop, IsFalseWhenStartedByATestRunner) { EXPECT_FALSE(StartedFromDesktop()); }

}  // namespace
}  // namespace zorv::platform
