/*
 * Parses short JSON texts and checks what can be read back from the root: kinds, accessors, member
 * order and lookup by key. Find compares keys exactly and FindField ignores letter case, and both
 * take the last of several matches. EqualFold and MatchField are tested on plain strings, without
 * a document.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "json/testing/values.h"

namespace zorv::json {
namespace {

Document Read(const std::string& text) {
  // The streamed error text is evaluated only when the expectation fails, so error() is not called
  // on a successful parse.
  Result<Document> doc = Parse(text);
  EXPECT_TRUE(doc.ok()) << doc.error().text();
  return std::move(doc).value();
}

TEST(Value, KindsAndAccessors) {
  // In the raw string, \t is two characters, a JSON escape that the reader turns into the single
  // tab expected of v[4] below.
  Document doc = Read(R"([null,true,false,-2.5,"s\t",[1],{"k":"v"}])");
  std::vector<Value> v;
  for (Value e : doc.root().elements()) v.push_back(e);
  // A fatal assertion, because the indexing that follows would run past the end of a shorter
  // vector.
  ASSERT_EQ(v.size(), 7u);
  Kind kinds[] = {Kind::kNull, Kind::kBool, Kind::kBool, Kind::kNumber, Kind::kString, Kind::kArray, Kind::kObject};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(v[i].kind(), kinds[i]) << i;
  EXPECT_TRUE(v[1].as_bool());
  EXPECT_FALSE(v[2].as_bool());
  EXPECT_EQ(v[3].as_number(), -2.5);
  EXPECT_EQ(v[4].as_string(), "s\t");
  EXPECT_EQ(testing::Size(v[5]), 1u);
  EXPECT_EQ(v[6].Find("k")->as_string(), "v");
  // Another kind's accessor gives the zero value.
  EXPECT_EQ(v[4].as_number(), 0);
  EXPECT_EQ(v[3].as_string(), "");
  EXPECT_FALSE(v[0].as_bool());
  EXPECT_EQ(testing::Size(v[4]), 0u);
  EXPECT_FALSE(v[5].Find("k").has_value());
  EXPECT_EQ(KindName(v[6].kind()), "object");
}

TEST(Value, MembersComeInInputOrderWithDuplicates) {
  Document doc = Read(R"({"b":1,"a":{"x":[2,3]},"b":4})");
  std::vector<std::string> keys;
  for (const Member& m : doc.root().members()) keys.emplace_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  // Both members named b are listed, but Find gives the second, 4 and not 1.
  EXPECT_EQ(doc.root().Find("b")->as_number(), 4);
  EXPECT_EQ((*doc.root().Find("a")->Find("x")->elements().begin()).as_number(), 2);
  EXPECT_FALSE(doc.root().Find("B").has_value());
}

TEST(Value, FieldLookupIgnoresLetterCaseAndTakesTheLastMatch) {
  Document doc = Read(R"({"Type":"object","PROPERTIES":{},"type":"string","required":[]})");
  EXPECT_EQ(doc.root().FindField("type")->as_string(), "string");
  EXPECT_TRUE(doc.root().FindField("properties")->is_object());
  EXPECT_TRUE(doc.root().FindField("Required")->is_array());
  EXPECT_FALSE(doc.root().FindField("items").has_value());
}

TEST(Value, EqualFoldFollowsGo) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"type", "TYPE", true},
      {"maxResults", "MAXRESULTS", true},
      {"type", "typ", false},
      {"a_b", "A_B", true},
      {"@", "`", false},  // not letters: no folding
      {"\xC5\xBF"
       "tring",
       "string", true},  // long s
      {"\xE2\x84\xAA"
       "ey",
       "key", true},  // Kelvin sign
      {"\xC4\xB1"
       "d",
       "ID", true},  // dotless i
      {"\xC3\xA9t", "\xC3\xA9T", true},
      {"\xC3\xA9", "\xC3\xA9", true},
  };
  // Equal names may differ in byte length: the long s takes two bytes, so 7 bytes match the 6 of
  // "string". Both argument orders are tried, as the longer name may be on either side.
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(Value, MatchFieldPrefersTheExactSpelling) {
  std::string_view fields[] = {"Name", "name", "Type"};
  // Index 0 also matches when case is ignored, yet the exact spelling at index 1 wins.
  EXPECT_EQ(MatchField("name", fields), 1);
  EXPECT_EQ(MatchField("Name", fields), 0);
  EXPECT_EQ(MatchField("NAME", fields), 0);  // first folding match
  EXPECT_EQ(MatchField("type", fields), 2);
  EXPECT_EQ(MatchField("other", fields), -1);
}

}  // namespace
}  // namespace zorv::json
