/*
 * Runs the field helpers on one small object that holds a key in two spellings, a null and values
 * of several kinds. Successful reads come first, then the exact error texts, then the kinds that
 * CheckKind lets through.
 */
#include "json/decode.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace zorv::json {
namespace {

TEST(Decode, FieldsAsGosDecoderFillsThem) {
  Result<Document> doc = Parse(R"({"Name":"first","NAME":"last","on":true,"off":null,"n":5,"list":[]})");
  ASSERT_TRUE(doc.ok());
  Value o = doc->root();

  std::string s = "kept";
  ASSERT_TRUE(ReadString(o, "R", "name", s).ok());
  EXPECT_EQ(s, "last");  // folded keys, the last one winning
  // Set again because the read above overwrote it. Neither of the next two reads may touch it, so
  // one comparison after both covers them.
  s = "kept";
  ASSERT_TRUE(ReadString(o, "R", "absent", s).ok());
  ASSERT_TRUE(ReadString(o, "R", "off", s).ok());
  EXPECT_EQ(s, "kept");  // absent and null leave the field alone

  bool b = false;
  ASSERT_TRUE(ReadBool(o, "R", "on", b).ok());
  EXPECT_TRUE(b);

  struct {
    Status status;
    const char* want;
  } errors[] = {
      {ReadString(o, "R", "n", s), "json: cannot unmarshal number into field R.n of type string"},
      {ReadBool(o, "R", "name", b), "json: cannot unmarshal string into field R.name of type bool"},
      {CheckKind(o, "R", "list", Kind::kObject, "Meta"), "json: cannot unmarshal array into field R.list of type Meta"},
  };
  for (const auto& e : errors) {
    // Has to end the test on an Ok status, since the next line reads its error.
    ASSERT_FALSE(e.status.ok()) << e.want;
    EXPECT_EQ(e.status.error().text(), e.want);
  }
  EXPECT_TRUE(CheckKind(o, "R", "list", Kind::kArray, "[]string").ok());
  EXPECT_TRUE(CheckKind(o, "R", "off", Kind::kObject, "Meta").ok());
  EXPECT_EQ(UnmarshalValueError(Kind::kArray, "Tool").text(), "json: cannot unmarshal array into value of type Tool");
}

}  // namespace
}  // namespace zorv::json
