#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"

namespace zorv::json {
namespace {

TEST(PrettyPrintOrRaw, RewritesOneJsonValueAndPassesOtherTextThrough) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {R"({"b":1,"a":[]})", "{\n  \"a\": [],\n  \"b\": 1\n}"},
      {"42", "42"},
      {"  42 \n", "42"},
      {"\"a<b\"", "\"a\\u003cb\""},
      {"9007199254740993", "9007199254740992"},
      {"[1.0, 1e2, 0.0000001, -0, 1e21]", "[\n  1,\n  100,\n  1e-7,\n  -0,\n  1e+21\n]"},
      {R"({"z":{"y":[{},[],{"x":null}]}})",
       "{\n  \"z\": {\n    \"y\": [\n      {},\n      [],\n      {\n        \"x\": null\n      }\n    ]\n  }\n}"},
      {R"("caf\u00e9 \u2028")", "\"caf\xC3\xA9 \\u2028\""},
      {"{\"k\":\"\xFF\"}", "{\n  \"k\": \"\xEF\xBF\xBD\"\n}"},
      // Not one JSON value: unchanged, byte for byte.
      {"1 2", "1 2"},
      {"{} trailing words", "{} trailing words"},
      {"plain words\n", "plain words\n"},
      {"", ""},
      {"1e400", "1e400"},
      {"[[[", "[[["},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrettyPrintOrRaw(c.text), c.shown) << c.text;
    std::string streamed;
    PrettyPrintOrRaw(c.text, [&](std::string_view piece) { streamed += piece; });
    EXPECT_EQ(streamed, c.shown) << c.text;
  }
}

// The writer looks at strings a block at a time, reading past the end of a string when the
// bytes there are its own (the source text or the arena's pad): a character that needs
// attention must be found at every offset within a block, near the end of the text too.
TEST(PrettyPrintOrRaw, FindsSpecialCharactersAtEveryOffset) {
  struct Special {
    std::string in_json, shown;
  } specials[] = {
      {R"(\")", R"(\")"},
      {"<", R"(\u003c)"},
      {R"(\n)", R"(\n)"},
      {"\xE2\x80\xA8", R"(\u2028)"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // the euro sign shares its first byte with U+2028
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const Special& sp : specials) {
    for (std::size_t before = 0; before <= 34; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{16}}) {
        std::string pad_before(before, 'a'), pad_after(after, 'b');
        // As it stands in the text (unless it is escaped there) and decoded into the arena.
        for (std::string escape : {"", R"(\/)"}) {
          std::string in = escape + pad_before + sp.in_json + pad_after;
          std::string shown = "\"" + std::string(escape.empty() ? "" : "/") + pad_before + sp.shown + pad_after + "\"";
          EXPECT_EQ(PrettyPrintOrRaw("\"" + in + "\""), shown) << in;
          EXPECT_EQ(PrettyPrintOrRaw("{\"" + in + "\":[\"" + in + "\"]}" + std::string(20, ' ')),
                    "{\n  " + shown + ": [\n    " + shown + "\n  ]\n}")
              << in;
        }
      }
    }
  }
}

TEST(Writer, EscapesStringsLikeGo) {
  struct Case {
    std::string in, plain, html;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"", "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a & b>", "\"<a & b>\"", R"("\u003ca \u0026 b\u003e")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"h\xC3\xA9 \xF0\x9F\x98\x80 /", "\"h\xC3\xA9 \xF0\x9F\x98\x80 /\"", "\"h\xC3\xA9 \xF0\x9F\x98\x80 /\""},
      {"bad \xFF\xC3", R"("bad \ufffd\ufffd")", R"("bad \ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    Writer plain;
    plain.String(c.in);
    EXPECT_EQ(*plain.Finish(), c.plain);
    Writer html({.escape_html = true});
    html.String(c.in);
    EXPECT_EQ(*html.Finish(), c.html);
  }
}

TEST(Writer, KeepsMembersInTheOrderGiven) {
  Result<Document> schema = Parse(R"({"type":"object","properties":{"q":{"type":"string"}},"$schema":"x"})");
  ASSERT_TRUE(schema.ok());
  Writer w;
  w.BeginObject()
      .Key("jsonrpc")
      .String("2.0")
      .Key("id")
      .Int(2)
      .Key("method")
      .String("tools/call")
      .Key("params")
      .BeginObject()
      .Key("name")
      .String("search<x>")
      .Key("arguments")
      .BeginObject()
      .Key("limit")
      .Number(2.5)
      .Key("tags")
      .BeginArray()
      .String("a")
      .String("b")
      .EndArray()
      .Key("none")
      .BeginArray()
      .EndArray()
      .Key("on")
      .Bool(true)
      .Key("raw")
      .Raw(R"({"z":1,"a":2})")
      .Key("schema")
      .Write(schema->root())
      .Key("nothing")
      .Null()
      .EndObject()
      .EndObject()
      .EndObject();
  EXPECT_EQ(*w.Finish(),
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"search<x>","arguments":{)"
            R"("limit":2.5,"tags":["a","b"],"none":[],"on":true,"raw":{"z":1,"a":2},)"
            R"("schema":{"$schema":"x","properties":{"q":{"type":"string"}},"type":"object"},"nothing":null}}})");
}

TEST(Writer, IndentsBuiltValuesLikeGenericOnes) {
  Result<Document> inner = Parse(R"({"b":[1,{}],"a":"x"})");
  ASSERT_TRUE(inner.ok());
  Writer w({.indent = true});
  w.BeginArray().BeginObject().EndObject().BeginObject().Key("k").Write(inner->root()).EndObject().Int(3).EndArray();
  EXPECT_EQ(*w.Finish(),
            "[\n  {},\n  {\n    \"k\": {\n      \"a\": \"x\",\n      \"b\": [\n        1,\n        {}\n      ]\n"
            "    }\n  },\n  3\n]");
}

TEST(Writer, SinkReceivesLargeOutputInPieces) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) text += (i ? ",{\"k\":" : "{\"k\":") + std::to_string(i) + ",\"s\":\"<&>\"}";
  text += "]";
  std::string whole = PrettyPrintOrRaw(text);
  std::string streamed;
  int pieces = 0;
  PrettyPrintOrRaw(text, [&](std::string_view piece) {
    streamed += piece;
    ++pieces;
  });
  EXPECT_EQ(streamed, whole);
  EXPECT_GT(pieces, 3);
}

}  // namespace
}  // namespace zorv::json
