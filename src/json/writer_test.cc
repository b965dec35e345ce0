/*
 * Checks Writer's output against fixed texts and against the oracle. Some tests compare the text
 * directly; others parse it again and write the resulting Document, which also covers the writing
 * of generic values. Together they cover string escapes, characters of several bytes at many
 * offsets, member order, and built values mixed with parsed ones.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"
#include "json/testing/oracle.h"
#include "json/testing/values.h"

namespace zorv::json {
namespace {

// The builder's strings, and the oracle's (which also escapes HTML characters, as the printer does).
TEST(Writer, EscapesStringsLikeGo) {
  // The input with control characters is given its length, 4, because it starts with a NUL byte
  // that would otherwise end the string at once. Its last byte, 0x7f, is expected to come out
  // unescaped.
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
    EXPECT_EQ(oracle::Quote(c.in), c.plain);
    EXPECT_EQ(oracle::Quote(c.in, {.escape_html = true}), c.html);
  }
}

// A Document's strings are valid UTF-8, so its writer copies non-ASCII text a block at a time
// without a look; a block may then end inside a character, wherever the string ends.
TEST(Writer, DocumentStringsWithCharactersAcrossBlockEnds) {
  // Characters of two, three and four bytes. U+FFFD is here as valid input, though it is also what
  // replaces bad bytes, and U+2028 has to be written as an escape.
  const std::string chars[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xE2\x80\xA8"};
  for (const std::string& c : chars) {
    // Each step moves the characters one byte further, so that a block boundary can fall before,
    // inside or after them.
    for (std::size_t lead = 0; lead < 40; ++lead) {
      for (const std::string& before : {std::string(), std::string("&")}) {
        const std::string value = before + std::string(lead, 'x') + c + c + "]";
        Writer w;
        w.String(value);
        const std::string text = *w.Finish();
        // The closing quote is followed by nothing, by one byte, or by more members, which varies
        // how much input remains after the string.
        for (const std::string& whole : {text, "[" + text + "]", "{\"k\":" + text + ",\"n\":1}"}) {
          Result<Document> doc = ParseView(whole);
          ASSERT_TRUE(doc.ok()) << whole;
          EXPECT_EQ(*testing::Write(doc->root()), oracle::Write(doc->root())) << whole;
        }
      }
    }
  }
}

TEST(Writer, KeepsMembersInTheOrderGiven) {
  // The keys are deliberately out of byte order: Write must put $schema first, then properties and
  // type.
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
  // Raw keeps z before a, while the members given to Write come out sorted. The empty array "none"
  // is still followed by a comma, since it counts as an element of the object around it.
  EXPECT_EQ(*w.Finish(),
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"search<x>","arguments":{)"
            R"("limit":2.5,"tags":["a","b"],"none":[],"on":true,"raw":{"z":1,"a":2},)"
            R"("schema":{"$schema":"x","properties":{"q":{"type":"string"}},"type":"object"},"nothing":null}}})");
}

// Built values with generic ones inside read back as one value, which the oracle indents.
TEST(Writer, IndentsBuiltValuesLikeGenericOnes) {
  Result<Document> inner = Parse(R"({"b":[1,{}],"a":"x"})");
  ASSERT_TRUE(inner.ok());
  Writer w;
  // The compact text is [{},{"k":{"a":"x","b":[1,{}]}},3], with a before b because Write sorts the
  // parsed members.
  w.BeginArray().BeginObject().EndObject().BeginObject().Key("k").Write(inner->root()).EndObject().Int(3).EndArray();
  Result<Document> built = Parse(*w.Finish());
  ASSERT_TRUE(built.ok());
  // Empty containers stay on one line as {} when indented, both the one built by calls and the one
  // that came from the parsed value.
  EXPECT_EQ(oracle::Write(built->root(), {.indent = true}),
            "[\n  {},\n  {\n    \"k\": {\n      \"a\": \"x\",\n      \"b\": [\n        1,\n        {}\n      ]\n"
            "    }\n  },\n  3\n]");
}

}  // namespace
}  // namespace zorv::json
