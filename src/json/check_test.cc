// detail::Check against the reader: the check must accept exactly the texts ParseView accepts,
// and find each non-empty container's end and each string stop where the text has them. The
// check sorts bytes 64 at a time and carries escapes, strings and numbers from one block to the
// next, so the cases put what it carries at every offset around block boundaries and around the
// end of the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/memory.h"
#include "json/reader.h"
#include "json/testing/widths.h"

namespace zorv::json {
namespace {

// What checking a text ParseView accepts should find there, from a plain walk over its bytes.
struct Found {
  // Each non-empty array and object in the order it opens: the offset past its closing bracket
  // and how many were recorded by then.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> containers;
  // One bit per byte: closing quotes, and bytes in strings the writer does not copy as they
  // stand ("<", ">", "&", non-ASCII, the "/" or "u" of an escape).
  std::vector<std::uint64_t> string_stops;
};

Found WhatTheTextHas(std::string_view text) {
  Found found;
  found.string_stops.assign((text.size() + 63) / 64, 0);
  const auto stop = [&](std::size_t i) { found.string_stops[i / 64] |= std::uint64_t{1} << i % 64; };
  std::vector<std::size_t> open;
  char last = 0;  // the last byte outside strings that is not white space
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
        if (c == '/' || c == 'u') stop(i);
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        stop(i);
      } else if (c == '<' || c == '>' || c == '&' || static_cast<unsigned char>(c) >= 0x80) {
        stop(i);
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      open.push_back(found.containers.size());
      found.containers.emplace_back();
    } else if (c == ']' || c == '}') {
      if (last == '[' || last == '{') {
        found.containers.pop_back();
      } else {
        found.containers[open.back()] = {i + 1, found.containers.size()};
      }
      open.pop_back();
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') last = c;
  }
  return found;
}

std::string Show(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, 400)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    } else {
      shown += c;
    }
  }
  if (text.size() > 400) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

// The check and the reader disagree on `text`, or the check finds containers or string stops
// other than the text has. The text is checked twice: in a buffer of exactly its size (a
// sanitizer build sees a read past its end) and followed by bytes that would change the answer
// if read, once with each layout of the container records.
::testing::AssertionResult Agrees(std::string_view text) {
  const bool accepted = ParseView(text).ok();
  const Found expected = accepted ? WhatTheTextHas(text) : Found{};

  const std::unique_ptr<char[]> exact(new char[text.size()]);
  if (!text.empty()) std::memcpy(exact.get(), text.data(), text.size());
  const std::string trailed = std::string(text) + "x\"\\u1 1e999 ]}<";

  for (bool one_word : {true, false}) {
    const auto fail = [&](const char* what) {
      return ::testing::AssertionFailure()
             << what << ": \"" << Show(text) << "\" (" << (one_word ? "containers in one word" : "in two words") << ")";
    };
    detail::one_word_containers_allowed = one_word;
    detail::CheckedText found;
    const bool checked = detail::Check(
        one_word ? std::string_view(exact.get(), text.size()) : std::string_view(trailed.data(), text.size()), found);
    detail::one_word_containers_allowed = true;
    if (checked != accepted) {
      return fail(accepted ? "the check refuses what the reader accepts" : "the check accepts what the reader refuses");
    }
    if (!accepted) continue;
    const detail::Words& words = found.containers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> containers;
    const std::size_t step = one_word ? 1 : 2;
    for (std::size_t i = 0; i + step <= words.size(); i += step) {
      containers.emplace_back(one_word ? words[i] & 0xFFFFFFFF : words[i], one_word ? words[i] >> 32 : words[i + 1]);
    }
    if (containers != expected.containers || words.size() != expected.containers.size() * step) {
      return fail("containers recorded wrong");
    }
    std::vector<std::uint64_t> stops;
    for (std::size_t i = 0; i < found.string_stops.size(); ++i) stops.push_back(found.string_stops[i]);
    if (stops != expected.string_stops) return fail("string stops recorded wrong");
  }
  return ::testing::AssertionSuccess();
}

class Check : public testing::Widths {
 protected:
  // Reports the first few disagreements of a sweep; one fault tends to show in thousands of texts.
  void Expect(std::string_view text) {
    if (shown_ >= 8) return;
    const ::testing::AssertionResult r = Agrees(text);
    if (!r) {
      ++shown_;
      ADD_FAILURE() << r.message();
    }
  }
  bool Quiet() const { return shown_ >= 8; }

 private:
  int shown_ = 0;
};
ZORV_JSON_BOTH_WIDTHS(Check);

// Where a text is placed: `head`, then `fill` bytes up to an offset, the piece, then `tail`.
struct Place {
  std::string head;
  char fill;
  std::string tail;
};

std::string At(const Place& p, std::size_t offset, std::string_view piece) {
  return p.head + std::string(offset - p.head.size(), p.fill) + std::string(piece) + p.tail;
}

// Offsets on both sides of the first and second block boundaries.
std::vector<std::size_t> AroundBoundaries() {
  std::vector<std::size_t> offsets;
  for (std::size_t o = 55; o <= 70; ++o) offsets.push_back(o);
  for (std::size_t o = 120; o <= 135; ++o) offsets.push_back(o);
  return offsets;
}

TEST_P(Check, BackslashRunsEndingAroundBlockBoundaries) {
  const Place places[] = {
      {"[\"", 'x', "\",1]"},     // in a string
      {"{\"", 'k', "\":0}"},     // in a key
      {"\"", 'x', ""},           // in a string the text ends in
      {"[\"\\\\", '\\', "\"]"},  // in a string, after a run of escaped backslashes
      {"[", ' ', "]"},           // outside strings
      {"[1", '2', "]"},          // glued to a number
  };
  const std::string after[] = {"\"", "\\", "n", "/", "a", "u0041", "uDBFF", "u00g1", "u12", "\x01", "\xC3\xA9", ""};
  for (const Place& place : places) {
    for (std::size_t end : AroundBoundaries()) {
      for (std::size_t run = 1; run <= 5; ++run) {
        for (const std::string& next : after) {
          Expect(At(place, end - run, std::string(run, '\\') + next));
        }
      }
    }
  }
}

TEST_P(Check, BytesAtEveryOffsetInAndOutOfStrings) {
  const std::string pieces[] = {
      "\"",       std::string(1, '\0'),
      "\x01",     "\x1F",
      "\x7F",     "\x80",
      "\xC3\xA9", "\xE2\x80\xA8",
      "\xFF",     "\xF0\x9F\x98",
      "\t",       "\"\"",
      "\\\"",     "\\\\",
      "{",        "]",
      ",",        ":",
      " ",        "\"\\u00",
      "1",        "\"a\":\"b\"",
  };
  const Place places[] = {
      {"\"", 'a', "\""}, {"\"", 'a', ""},       {"[", ' ', "]"},
      {"[", ' ', ""},    {"{\"a\":", ' ', "}"}, {"[\"", 'a', "\",\"b\"]"},
  };
  for (const Place& place : places) {
    for (std::size_t offset = place.head.size(); offset < 200; ++offset) {
      for (const std::string& piece : pieces) Expect(At(place, offset, piece));
    }
  }
}

TEST_P(Check, ScalarsCutByBlockBoundariesAndTheEnd) {
  const std::string scalars[] = {
      "true",
      "tru",
      "truex",
      "false",
      "fals",
      "null",
      "nul",
      "nulll",
      "0",
      "-0",
      "01",
      "-01",
      "-",
      "1.",
      "1e",
      "1e+",
      "1.e5",
      ".5",
      "+1",
      "0x10",
      "1.5e3",
      "-2.25E-7",
      "1e308",
      "1e309",
      "1e400",
      "-1e400",
      "1e-400",
      "0e400",
      "0.0e99999999999999999999",
      "2e-324",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "1" + std::string(307, '0'),
      "1" + std::string(308, '0'),
      "1" + std::string(309, '0'),
      "-9" + std::string(308, '9'),
      "1" + std::string(308, '0') + ".0",
      "0." + std::string(400, '0') + "1",
      std::string(309, '0'),
      "Infinity",
      "NaN",
  };
  const Place places[] = {
      {"[", ' ', "]"},      {"[", ' ', ",0]"}, {"{\"a\":", ' ', "}"}, {"", ' ', ""},     {"", ' ', " "},
      {"[", ' ', "\"a\"]"}, {"[", ' ', "1]"},  {"[", ' ', "true]"},   {"[", ' ', ":1]"}, {"[\"\"", ' ', "]"},
  };
  for (const Place& place : places) {
    for (std::size_t offset = 40; offset <= 70; ++offset) {
      for (const std::string& scalar : scalars) Expect(At(place, offset, scalar));
    }
  }
}

TEST_P(Check, StructureAtEveryAlignment) {
  std::vector<std::string> texts = {
      "",
      " ",
      " \t\r\n",
      "\f",
      "[]",
      "{}",
      "[ ]",
      "{ }",
      "[[]]",
      "[{}]",
      "[[],{},[{}]]",
      "{\"a\":{}}",
      "{\"a\":[]}",
      "[1,]",
      "{\"a\":1,}",
      "[,1]",
      "[1,,2]",
      "[1 2]",
      "{\"a\" 1}",
      "{\"a\":1 \"b\":2}",
      "{\"a\"}",
      "{\"a\":}",
      "{1:2}",
      "{\"a\",1}",
      "[1:2]",
      "{:1}",
      "1 2",
      "[] []",
      "{}{}",
      "\"a\"\"b\"",
      "\"a\" \"b\"",
      "1\"a\"",
      "true1",
      "[true1]",
      "[\"a\"1]",
      "[1\"a\"]",
      "[\"a\"[]]",
      "[[][]]",
      "]",
      "[",
      "}",
      "{",
      "[}",
      "{]",
      "{\"a\":1]",
      "[[]",
      "[]]",
      ":",
      ",",
      "\"a\":1",
      "\"",
      "\"\"",
      "\"\\\"",
      "{\"a\":1,\"a\":2}",
      "{\"\\\"\":[\"\\\\\"]}",
      "\xEF\xBB\xBF[]",
      "[\v]",
      "[\x7F]",
      "[\"\x7F\"]",
      " [ 1 , { \"a\" : [ true , null ] } ] ",
  };
  for (std::size_t size : {1, 2, 3, 62, 63, 64, 65, 66, 127, 128, 129, 191, 192, 193}) {
    texts.push_back(std::string("\"").append(size - 1, 'x').append("\""));
    texts.push_back(std::string("\"").append(size - 1, 'x'));
    texts.emplace_back(size, '1');
    texts.emplace_back(size, ' ');
    texts.emplace_back(size, '[');
    texts.push_back(std::string(size, '[') + std::string(size, ']'));
    texts.push_back(std::string(size, '[') + std::string(size - 1, ']'));
    std::string list = "[";
    while (list.size() + 2 < size) list += "0,";
    texts.push_back(list + (list.size() + 2 == size ? "0]" : "]"));
  }
  for (const std::string& text : texts) {
    for (std::size_t pad : {0, 1, 31, 60, 61, 62, 63, 64, 65, 127}) Expect(std::string(pad, ' ') + text);
  }
}

TEST_P(Check, NestingLimit) {
  const auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(depth, '}');
  };
  const auto mixed = [](std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += i % 2 ? "{\"\\\\\":" : "[0,";
      close += i % 2 ? "}" : "]";
    }
    return open + "[]" + std::string(close.rbegin(), close.rend());
  };
  for (std::size_t depth : {kMaxDepth - 1, kMaxDepth, kMaxDepth + 1}) {
    Expect(arrays(depth));
    Expect(objects(depth));
    Expect(mixed(depth - 1));
  }
}

// Seeds of a few blocks each, with escapes, nesting, numbers and non-ASCII, each byte of which is
// replaced, deleted, and preceded by another.
TEST_P(Check, MutatedTexts) {
  const std::string seeds[] = {
      R"({"name":"a \"quoted\" \\ path\\\\","list":[1,-2.5e3,true,false,null,{"k":[[],{}]}],)"
      R"("esc":"\u00e9\ud83d\ude00\n\t\/","deep":[[[[{"x":"y"}]]]],"num":0.125,"s":"\\\\\\\"x",)"
      "\"utf\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"e\":[1E+2,0,-0.5,1e-7],\"last\":\"\\\\\"}",
      R"(["\\","\\\\\"","x\\\\\\\\","\"\"\"","","\u0022\\u005c",[["\\"],{"\\":"\""}],)"
      R"("a\\b\\\\c\\\\\\d","\/\b\f\n\r\t",12345678901234567890,"\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\",)"
      R"(0.000001,"end\\"])",
      "{\n  \"id\": 17,\n  \"items\": [\n    {\"a\": [1, 2, 3], \"b\": {\"c\": \"d\"}},\n    [ ],\n"
      "    { },\n    \"\\\"\",\n    -0.0e-0\n  ],\n  \"flag\": true,\n  \"nothing\": null,\n"
      "  \"text\": \"line one\\nline two \\u2028 \\\\ \\\"\"\n}\n",
  };
  const char bytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', 'e', '-', 't', '\x01', '\x80'};
  for (const std::string& seed : seeds) {
    ASSERT_TRUE(ParseView(seed).ok()) << seed;
    Expect(seed);
    for (std::size_t i = 0; i <= seed.size() && !Quiet(); ++i) {
      if (i < seed.size()) Expect(std::string(seed).erase(i, 1));
      for (char b : bytes) {
        if (i < seed.size() && seed[i] != b) Expect(std::string(seed).replace(i, 1, 1, b));
        Expect(std::string(seed).insert(i, 1, b));
      }
    }
  }
}

}  // namespace
}  // namespace zorv::json
