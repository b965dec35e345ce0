/*
 * Turns tool input schemas into one line of text and compares that line, or the exact error, with
 * what is expected. Schemas go first straight through decodeInputSchema, under the handshake rules
 * and under JSON Schema 2020-12, then through toolsOfPage and toolSchema, and at last through
 * listTools against a fake gateway. The two handshake tables are run both ways, so a row added to
 * either must hold for a schema decoded alone and for one that came with a listing. The deepest
 * inputs run on a thread with a small stack, to show that neither decoding, copying nor releasing
 * needs stack in step with the nesting.
 */
#include "zorv/discovery.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "json/reader.h"
#include "json/testing/values.h"
#include "support/fakegateway/fake_gateway.h"
#include "zorv/commands.h"

namespace zorv::app {
namespace {

using zorv::testing::FakeGateway;
using zorv::testing::Reply;

// Calls itself once for each level of items, so a nested record prints inside its parent:
// {array||items={string||enum=a,b,}}. An absent Items and an empty Enum print nothing, which is
// why a null and a missing key look the same in the expected texts.
std::string dump(const schemaProp& p) {
  std::string s = "{" + p.Type + "|" + p.Description;
  if (p.Items) s += "|items=" + dump(*p.Items);
  if (!p.Enum.empty()) {
    s += "|enum=";
    for (const auto& e : p.Enum) s += e + ",";
  }
  return s + "}";
}

// Properties print in the order of their map, by name, whatever order the schema gave them;
// required names keep the schema's order and their repeats.
std::string dump(const inputSchema& s) {
  std::string out = "type=" + s.Type + " props=";
  for (const auto& [name, p] : s.Properties) out += name + dump(p);
  out += " req=";
  for (const auto& r : s.Required) out += r + ",";
  return out;
}

// The tool's schema as its first use finds it.
std::string dumpSchema(mcpTool& tool) {
  // Takes the tool by non-const reference because this call may be the one that decodes the
  // schema. Failures get the same "error: " form as decode gives, so one expected text serves
  // both.
  auto s = toolSchema(tool);
  return s.ok() ? dump(**s) : "error: " + s.error().text();
}

// Decodes under the default handshake rules with the tool name fixed to "t", hence "parsing input
// schema for t: " in the tables. Text that is no JSON gives a different message, so a mistyped row
// can't pass for a decoding error.
std::string decode(std::string_view text) {
  auto doc = json::Parse(std::string(text));
  if (!doc.ok()) return "bad test input: " + doc.error().text();
  auto s = decodeInputSchema("t", doc->root());
  return s.ok() ? dump(*s) : "error: " + s.error().text();
}

// One row of a table: `schema` is JSON text and `want` is either the line dump gives or "error: "
// and the whole message. The name only labels a failure.
struct Case {
  const char* name;
  const char* schema;
  const char* want;
};

// The paths in the expected errors are made of field names and leave out the property's own name:
// a number at p's items' description is reported at properties.items.description, without "p". The
// type before the path is the record that holds the failing field, inputSchema at the top and
// schemaProp below. A wrong element is reported with the element's type (string for a number in
// enum), a wrong whole with the list's ([]string for required).
const Case kRecordCases[] = {
    {"usual",
     R"({"type":"object","properties":{"q":{"type":"string","description":"Query"},"n":{"type":"integer"}},)"
     R"("required":["q"],"$schema":"x","additionalProperties":false})",
     "type=object props=n{integer|}q{string|Query} req=q,"},
    {"nested items and enum", R"({"properties":{"tags":{"type":"array","items":{"type":"string","enum":["a","b"]}}}})",
     "type= props=tags{array||items={string||enum=a,b,}} req="},
    {"empty properties, no required", R"({"type":"object","properties":{}})", "type=object props= req="},
    {"nulls leave fields empty",
     R"({"type":null,"properties":{"p":null,"q":{"type":null,"items":null,"enum":null}},"required":null})",
     "type= props=p{|}q{|} req="},
    {"keys without regard to case",
     R"({"Type":"object","PROPERTIES":{"p":{"TYPE":"string","Description":"d"}},"Required":["p"]})",
     "type=object props=p{string|d} req=p,"},
    {"an exact key wins over a folded one", R"({"type":"object","Type":"other"})", "type=object props= req="},
    {"required without its property", R"({"required":["a"]})", "type= props= req=a,"},
    {"other keys, nested properties included",
     R"({"properties":{"p":{"properties":{"x":1},"default":[1],"minimum":0}}})", "type= props=p{|} req="},
    {"type given as a list", R"({"properties":{"p":{"type":["string","null"]}}})",
     "error: parsing input schema for t: json: cannot unmarshal array into field schemaProp.properties.type of type "
     "string"},
    {"property given as true", R"({"properties":{"p":true}})",
     "error: parsing input schema for t: json: cannot unmarshal bool into field inputSchema.properties of type "
     "schemaProp"},
    {"enum of numbers", R"({"properties":{"p":{"enum":[1,2]}}})",
     "error: parsing input schema for t: json: cannot unmarshal number into field schemaProp.properties.enum of type "
     "string"},
    {"required given as true", R"({"required":true})",
     "error: parsing input schema for t: json: cannot unmarshal bool into field inputSchema.required of type "
     "[]string"},
    {"items given as a list", R"({"properties":{"p":{"items":[{}]}}})",
     "error: parsing input schema for t: json: cannot unmarshal array into field schemaProp.properties.items of type "
     "schemaProp"},
    {"nested mismatch", R"({"properties":{"p":{"items":{"description":7}}}})",
     "error: parsing input schema for t: json: cannot unmarshal number into field "
     "schemaProp.properties.items.description of type string"},
    {"properties given as a list", R"({"properties":[]})",
     "error: parsing input schema for t: json: cannot unmarshal array into field inputSchema.properties of type "
     "map[string]schemaProp"},
    {"schema given as a string", R"("object")",
     "error: parsing input schema for t: json: cannot unmarshal string into value of type inputSchema"},
    {"schema given as a number", "1",
     "error: parsing input schema for t: json: cannot unmarshal number into value of type inputSchema"},
    {"schema given as a list", "[]",
     "error: parsing input schema for t: json: cannot unmarshal array into value of type inputSchema"},
    {"schema given as false", "false",
     "error: parsing input schema for t: json: cannot unmarshal bool into value of type inputSchema"},
};

// EXPECT_EQ lets the remaining rows run after one fails.
TEST(DecodeInputSchema, Records) {
  for (const auto& c : kRecordCases) EXPECT_EQ(decode(c.schema), c.want) << c.name;
}

// The schema decodes as its re-encoded text does: each object's members once per key (the last of
// equal keys), applied in byte order of the keys. That order decides between keys spelled
// differently for one field, merges the maps of "Properties" and "properties", and picks which of
// two mismatches is reported.
const Case kKeyOrderCases[] = {
    {"the last of equal keys", R"({"type":"a","type":"b"})", "type=b props= req="},
    {"a mismatch under a key given again", R"({"type":5,"type":"x"})", "type=x props= req="},
    {"folded keys in byte order", R"({"type":"a","Type":"b","TYPE":"c"})", "type=a props= req="},
    {"folded keys, no exact one", R"({"Type":"c","TYPE":"b"})", "type=c props= req="},
    {"required spelled twice", R"({"required":["a"],"Required":["b"]})", "type= props= req=a,"},
    {"both property maps merge", R"({"properties":{"p":{"type":"a"}},"Properties":{"p":{"type":"b"},"q":{}}})",
     "type= props=p{a|}q{|} req="},
    {"a property given twice", R"({"properties":{"p":{"type":"a"},"p":{"description":"d"}}})",
     "type= props=p{|d} req="},
    {"items spelled twice fill one record",
     R"({"properties":{"p":{"items":{"type":"a"},"Items":{"description":"d","type":"b"}}}})",
     "type= props=p{||items={a|d}} req="},
    {"a null items after its other spelling", R"({"properties":{"p":{"items":null,"Items":{"type":"x"}}}})",
     "type= props=p{|} req="},
    {"keys inside items given twice", R"({"properties":{"p":{"items":{"type":"a","type":"b","Type":"c"}}}})",
     "type= props=p{||items={b|}} req="},
    {"keys compare as unsigned bytes",
     "{\"properties\":{\"p\":{\"de\xc5\xbf"
     "cription\":\"x\",\"description\":\"y\"}}}",
     "type= props=p{|x} req="},
    {"the first mismatch in key order", R"({"type":5,"properties":3})",
     "error: parsing input schema for t: json: cannot unmarshal number into field inputSchema.properties of type "
     "map[string]schemaProp"},
    {"the first mismatch among folded keys", R"({"properties":{"p":{"enum":["a"],"Enum":[1]}}})",
     "error: parsing input schema for t: json: cannot unmarshal number into field schemaProp.properties.enum of type "
     "string"},
    {"the first mismatch among properties", R"({"properties":{"z":{"type":1},"a":{"description":2}}})",
     "error: parsing input schema for t: json: cannot unmarshal number into field "
     "schemaProp.properties.description of type string"},
};

// Upper case sorts before lower case, so TYPE applies first, then Type, then type, and the last
// one applied stays: "a" from type, or "c" from Type when there is no exact key. Lists are
// replaced (required ends as a alone), while property maps merge and two spellings of items fill
// one record. In the unsigned bytes row the key spelled with 0xC5 0xBF, a long s that folds to s,
// sorts after "description" because 0xC5 is above 0x73, so x wins; signed bytes would sort it
// first and give y.
TEST(DecodeInputSchema, MembersApplyOncePerKeyInKeyOrder) {
  for (const auto& c : kKeyOrderCases) {
    EXPECT_EQ(decode(c.schema), c.want) << c.name;
    // The second pass writes the parsed document out and decodes that text again, which must
    // change neither the record nor the error. The ASSERTs guard the dereferences that follow, at
    // the price of ending the test at that row.
    auto doc = json::Parse(c.schema);
    ASSERT_TRUE(doc.ok()) << c.name;
    auto text = json::testing::Write(doc->root());
    ASSERT_TRUE(text.ok()) << c.name;
    EXPECT_EQ(decode(*text), c.want) << c.name << ": re-encoded as " << *text;
  }
}

// Items nest as deep as the JSON reader allows; a mismatch at the bottom still names its path.
TEST(DecodeInputSchema, DeeplyNestedItems) {
  // The schema and "properties" add two levels above the chain and the bottom record one below it,
  // so this text nests 9993 objects deep, and the reader has to accept that.
  const std::size_t depth = 9990;
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) open += R"({"items":)", close += "}";
  std::string schema = R"({"properties":{"p":)" + open + R"({"type":"string"})" + close + "}}";
  auto doc = json::Parse(schema);
  ASSERT_TRUE(doc.ok());
  auto s = decodeInputSchema("t", doc->root());
  ASSERT_TRUE(s.ok()) << s.error().text();
  const schemaProp* p = &s->Properties.at("p");
  // The ASSERT runs before the step to the next record, so a chain that is too short fails with
  // its level instead of following a null pointer. Empty Type on the way down shows that the
  // bottom "string" did not leak into a level above.
  for (std::size_t i = 0; i < depth; ++i, p = p->Items.get()) ASSERT_TRUE(p->Items && p->Type.empty()) << i;
  EXPECT_EQ(p->Type, "string");
  EXPECT_FALSE(p->Items);

  // A number inside the bottom enum fails below 9990 items, and the expected path must repeat
  // ".items" once for each of them, neither shortened nor cut.
  schema = R"({"properties":{"p":)" + open + R"({"enum":[1]})" + close + "}}";
  std::string path = "properties";
  for (std::size_t i = 0; i < depth; ++i) path += ".items";
  EXPECT_EQ(decode(schema), "error: parsing input schema for t: json: cannot unmarshal number into field schemaProp." +
                                path + ".enum of type string");
}

// Runs `f` on a thread with a 256 KiB stack, the least any platform zorv runs on gives it.
void inSmallStack(void (*f)()) {
  // Takes a plain function pointer, so only lambdas without captures fit, and everything `f` needs
  // must be built inside it. An ASSERT that fails in `f` returns from `f` alone; the caller goes
  // on after the join.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  // The pointer came in as void*, the one argument type pthread_create passes on,
                  // and must be cast back to exactly the type it had.
                  reinterpret_cast<void (*)()>(arg)();
                  return nullptr;
                },
                reinterpret_cast<void*>(f)),
            0);
  // Joining before the return keeps the failures `f` records within the test that called it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Items as deep as the reader goes (the schema and "properties" hold two levels, the property a
// third), decoded, copied and released within a small stack; mismatches at the bottom keep their
// path, and members after a deep "items" still apply to the level that holds it.
TEST(DecodeInputSchema, ItemsAtTheReadersLimitInASmallStack) {
  inSmallStack([] {
    // Two levels above the chain and one record at its bottom make 2 + levels + 1 =
    // json::kMaxDepth. The test above already needs the reader to take more than 9990 levels, so
    // 256 KiB comes to some 26 bytes a level: too little for a call frame each.
    const std::size_t levels = json::kMaxDepth - 3;
    std::string open, close, path = "properties";
    // The comma operators keep all three strings in step, one step for each level; a semicolon
    // would take the later ones out of the loop.
    for (std::size_t i = 0; i < levels; ++i) open += R"({"items":)", close += "}", path += ".items";
    auto schemaWith = [&](const std::string& bottom) {
      return R"({"properties":{"p":)" + open + bottom + close + "}}";
    };
    {
      // The inner scope ends while still on the small stack, so the document, the decoded schema
      // and its copy are all destroyed there too.
      auto doc = json::Parse(schemaWith(R"({"type":"string"})"));
      ASSERT_TRUE(doc.ok());
      auto schema = decodeInputSchema("t", doc->root());
      ASSERT_TRUE(schema.ok());
      // The walk below goes through the copy, so the copy itself has to hold the whole chain down
      // to its bottom type.
      inputSchema copy = *schema;
      const schemaProp* p = &copy.Properties.at("p");
      std::size_t depth = 0;
      for (; p->Items; p = p->Items.get()) ++depth;
      EXPECT_EQ(depth, levels);
      EXPECT_EQ(p->Type, "string");
    }
    // A bare 1 stands where a record should, so the path ends at the last ".items" and the type is
    // schemaProp. In the next case the record is there and one of its fields is wrong, so the path
    // goes on to ".description" and the type is string.
    EXPECT_EQ(decode(schemaWith("1")),
              "error: parsing input schema for t: json: cannot unmarshal number into field schemaProp." + path +
                  " of type schemaProp");
    EXPECT_EQ(decode(schemaWith(R"({"description":true})")),
              "error: parsing input schema for t: json: cannot unmarshal bool into field schemaProp." + path +
                  ".description of type string");
    // After the whole chain, a null "items" spelled otherwise drops it and a later member applies.
    auto doc = json::Parse(R"({"properties":{"p":{"Items":)" + open.substr(9) + "{}" + close.substr(1) +
                           R"(,"items":null,"type":"x"}}})");
    // {"items": is nine characters, so open.substr(9) takes off the first level, which "Items"
    // replaces, and close.substr(1) takes off its brace. In byte order "Items" applies first and
    // builds the chain, "items" then drops it, and "type" comes last.
    ASSERT_TRUE(doc.ok()) << doc.error().text();
    auto s = decodeInputSchema("t", doc->root());
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_FALSE(s->Properties.at("p").Items);
    EXPECT_EQ(s->Properties.at("p").Type, "x");
  });
}

// Read as JSON Schema 2020-12, with the warnings it gives, one per line.
std::string read2020(std::string_view text) {
  // Adds the text of each warning below the dumped line, so a row without "\n" in its expected
  // text also asserts that nothing was warned about. Warnings follow the order of the schema's
  // properties while dump sorts by name: in the row with userName and tags, userName warns first
  // though tags prints first.
  auto doc = json::Parse(std::string(text));
  if (!doc.ok()) return "bad test input: " + doc.error().text();
  std::vector<listingWarning> warnings;
  auto s = decodeInputSchema("t", doc->root(), schemaRules::kJSONSchema2020, &warnings);
  if (!s.ok()) return "error: " + s.error().text();
  std::string out = dump(*s);
  for (const auto& w : warnings) out += "\n" + w.Text;
  return out;
}

// What the stateless revision's servers send, as JSON Schema 2020-12 reads it: the shapes the
// handshake rules refuse read as the type they stand for, and nothing fails.
const Case k2020Cases[] = {
    {"a nullable type array", R"({"properties":{"p":{"type":["null","integer","string"]}}})",
     "type= props=p{integer|} req="},
    {"only null", R"({"properties":{"p":{"type":["null"]}}})", "type= props=p{|} req="},
    {"anyOf a type and null", R"({"properties":{"p":{"anyOf":[{"type":"string","enum":["a"]},{"type":"null"}]}}})",
     "type= props=p{string||enum=a,} req="},
    {"oneOf null and a $ref",
     R"({"$defs":{"N":{"type":"number","description":"n"}},"properties":{"p":{"oneOf":[{"type":"null"},{"$ref":"#/$defs/N"}]}}})",
     "type= props=p{number|n} req="},
    {"anyOf of two types stays untyped", R"({"properties":{"p":{"anyOf":[{"type":"string"},{"type":"integer"}]}}})",
     "type= props=p{|} req="},
    {"$ref into $defs, its own description first",
     R"({"$defs":{"Owner":{"type":"object","description":"far"}},"properties":{"o":{"$ref":"#/$defs/Owner","description":"near"}}})",
     "type= props=o{object|near} req="},
    {"$ref into definitions with pointer escapes",
     R"({"definitions":{"a/b~c":{"type":"boolean"}},"properties":{"p":{"$ref":"#/definitions/a~1b~0c"}}})",
     "type= props=p{boolean|} req="},
    {"$ref chain and array items",
     R"({"$defs":{"L":{"type":"array","items":{"$ref":"#/$defs/E"}},"E":{"$ref":"#/$defs/O"},"O":{"type":"object"}},"properties":{"p":{"$ref":"#/$defs/L"}}})",
     "type= props=p{array||items={object|}} req="},
    {"a $ref cycle ends untyped",
     R"({"$defs":{"A":{"$ref":"#/$defs/B"},"B":{"$ref":"#/$defs/A"}},"properties":{"p":{"$ref":"#/$defs/A"}}})",
     "type= props=p{|} req="},
    {"the schema itself a $ref",
     R"({"$ref":"#/$defs/In","$defs":{"In":{"type":"object","properties":{"q":{"type":"string"}},"required":["q"]}}})",
     "type=object props=q{string|} req=q,"},
    {"a $ref outside the schema takes text",
     R"({"properties":{"o":{"type":"object","$ref":"https://example.com/owner.json"},"r":{"$ref":"other.json#/x"}}})",
     "type= props=o{string|}r{string|} req=\n"
     R"(tool "t": property "o" refers to "https://example.com/owner.json", which zorv does not fetch: its flag --o takes text)"
     "\n"
     R"(tool "t": property "r" refers to "other.json#/x", which zorv does not fetch: its flag --r takes text)"},
    {"a $ref into the schema that leads nowhere",
     R"({"properties":{"userName":{"$ref":"#/$defs/Missing"},"tags":{"type":"array","items":{"$ref":"#/nope"}}}})",
     "type= props=tags{array||items={string|}}userName{string|} req=\n"
     R"(tool "t": property "userName" refers to "#/$defs/Missing", which zorv does not fetch: its flag --user-name takes text)"
     "\n"
     R"(tool "t": property "tags" refers to "#/nope", which zorv does not fetch: its flag --tags takes text)"},
    {"const is an enum of one",
     R"({"properties":{"p":{"const":"only"},"n":{"type":"integer","enum":[1,2.5,"x",null]}}})",
     "type= props=n{integer||enum=1,2.5,x,}p{||enum=only,} req="},
    {"wrong-typed keywords are ignored",
     R"({"type":5,"required":[1,"a"],"properties":{"a":{"type":7,"description":true,"enum":"x","items":3},"b":true,"c":null}})",
     "type= props=a{|}b{|}c{|} req=a,"},
    {"keywords match exactly", R"({"properties":{"p":{"Type":"integer","description":"d"}}})",
     "type= props=p{|d} req="},
    {"a schema that is no object", "true", "type= props= req="},
    {"properties that are no object", R"({"properties":[1]})", "type= props= req="},
};

// Among the listed types the first that is not null counts, so ["null","integer","string"] reads
// as integer, and an anyOf or oneOf is read through only when one branch besides null remains. In
// pointers ~1 stands for / and ~0 for ~, so a~1b~0c finds the definition a/b~c. A "$ref" that is
// not followed makes the property a string even beside "type":"object", while a cycle within the
// schema gives no type and no warning.
TEST(DecodeInputSchema, JSONSchema2020) {
  for (const auto& c : k2020Cases) EXPECT_EQ(read2020(c.schema), c.want) << c.name;
}

// Cycles and nesting as deep as the reader goes cost a bounded walk within a small stack.
TEST(DecodeInputSchema, JSONSchema2020InASmallStack) {
  inSmallStack([] {
    std::string deep;
    // With the schema, "properties" and the innermost {} this nests json::kMaxDepth - 1 deep. Only
    // the start of the result is compared, so the row does not fix how many of the levels are
    // kept.
    for (std::size_t i = 0; i < json::kMaxDepth - 4; ++i) deep += R"({"type":"array","items":)";
    deep += "{}" + std::string(json::kMaxDepth - 4, '}');
    EXPECT_TRUE(read2020(R"({"properties":{"p":)" + deep + "}}").starts_with("type= props=p{array||items={array"));
    // A ring of 1001 definitions: d0 leads to d1 and so on to d1000, which leads back to d0.
    // Following it must stop and leave p untyped, without a warning.
    std::string refs = R"({"$defs":{)";
    for (int i = 0; i < 1000; ++i)
      refs += "\"d" + std::to_string(i) + R"(":{"$ref":"#/$defs/d)" + std::to_string(i + 1) + "\"},";
    refs += R"("d1000":{"$ref":"#/$defs/d0"}},"properties":{"p":{"$ref":"#/$defs/d0"}}})";
    EXPECT_EQ(read2020(refs), "type= props=p{|} req=");
    // Items that hold themselves are read to a bounded depth.
    auto doc = json::Parse(
        R"({"$defs":{"T":{"type":"array","items":{"$ref":"#/$defs/T"}}},"properties":{"p":{"$ref":"#/$defs/T"}}})");
    ASSERT_TRUE(doc.ok());
    // Called without a warnings list, which the reading has to accept.
    auto s = decodeInputSchema("t", doc->root(), schemaRules::kJSONSchema2020);
    ASSERT_TRUE(s.ok());
    std::size_t depth = 0;
    for (const schemaProp* p = &s->Properties.at("p"); p->Items; p = p->Items.get()) ++depth;
    // Counts the links from p, so p and 64 records below it exist and the last has no Items. This
    // fixes the bound: changing it in the decoder means changing it here.
    EXPECT_EQ(depth, 64u);
  });
}

// Names are compared as the schema spells them: neither letter case nor the flag's spelling,
// max-results for maxResults, is accepted.
TEST(DecodeInputSchema, IsRequiredComparesExactly) {
  auto doc = json::Parse(R"({"required":["maxResults","a b","a b"]})");
  ASSERT_TRUE(doc.ok());
  auto s = decodeInputSchema("t", doc->root());
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->isRequired("maxResults"));
  EXPECT_TRUE(s->isRequired("a b"));
  EXPECT_FALSE(s->isRequired("maxresults"));
  EXPECT_FALSE(s->isRequired("max-results"));
  EXPECT_FALSE(s->isRequired(""));
  // RequiredNames must give the same answers as isRequired, also with "a b" listed twice. The
  // probes include the empty name, a prefix of a listed name ("a") and a listed name with a space
  // after it.
  const RequiredNames names(*s);
  for (std::string n : {"maxResults", "a b", "maxresults", "max-results", "", "a", "maxResults "})
    EXPECT_EQ(names.contains(n), s->isRequired(n)) << n;
}

// A listed tool's schema, whether decoded with the listing or at the tool's first use, reads as
// the schema alone does, mismatches included.
TEST(ToolsOfPage, SchemasReadAsDecodedAlone) {
  // The tables differ in length and so in type; as spans they fit one loop.
  for (std::span<const Case> table : {std::span<const Case>(kRecordCases), std::span<const Case>(kKeyOrderCases)}) {
    for (const auto& c : table) {
      auto doc = json::Parse(c.schema);
      ASSERT_TRUE(doc.ok()) << c.name;
      mcp::ListToolsResult page;
      // The document moves into shared ownership before root() is taken from it, since the tool's
      // schema is a value of that document and the page has to keep it alive.
      page.document = std::make_shared<const json::Document>(std::move(doc).value());
      page.tools.push_back({"t", "", page.document->root()});
      auto tools = toolsOfPage(std::move(page));
      // A mismatch may come out of the listing or out of the first use; either way the text must
      // be the one decode gives.
      EXPECT_EQ(tools.ok() ? dumpSchema((*tools)[0]) : "error: " + tools.error().text(), c.want) << c.name;
    }
  }
}

// Under JSON Schema 2020-12 nothing fails, so a schema waits for its tool's first use unless it
// has a "$ref", whose warning the listing gives at once.
TEST(ToolsOfPage, JSONSchema2020WarnsAtOnceAndDefersTheRest) {
  auto doc = json::Parse(R"([{"properties":{"p":{"type":["string","null"]}}},
                             {"properties":{"o":{"$ref":"https://x.test/o.json"}}}])");
  ASSERT_TRUE(doc.ok());
  mcp::ListToolsResult page;
  page.document = std::make_shared<const json::Document>(std::move(doc).value());
  // Each element of the parsed array becomes the schema of its own tool, and all of them rest on
  // the one document the page holds.
  for (json::Value schema : page.document->root().elements()) page.tools.push_back({"t", "", schema});
  page.tools[1].name = "far";
  std::vector<listingWarning> warnings;
  auto tools = toolsOfPage(std::move(page), schemaRules::kJSONSchema2020, &warnings);
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  // Listed is set while a schema still waits to be decoded, so it has to be checked before
  // dumpSchema, which is the first use. The second tool was decoded with the listing because of
  // its "$ref".
  EXPECT_TRUE((*tools)[0].Listed);
  EXPECT_FALSE((*tools)[1].Listed);
  EXPECT_EQ(dumpSchema((*tools)[0]), "type= props=p{string|} req=");
  // The first use has to decode under the page's rules; under the handshake rules the type list in
  // this schema would be an error.
  EXPECT_EQ((*tools)[0].InputSchema.Rules, schemaRules::kJSONSchema2020);
  EXPECT_EQ(dumpSchema((*tools)[1]), "type= props=o{string|} req=");
  ASSERT_EQ(warnings.size(), 1u);
  // Tool stays empty because the tool is kept; its name appears in the text alone.
  EXPECT_EQ(warnings[0].Tool, "");
  EXPECT_EQ(
      warnings[0].Text,
      R"(tool "far": property "o" refers to "https://x.test/o.json", which zorv does not fetch: its flag --o takes text)");
}

// A schema left for the tool's first use passed the check that it decodes. Should the decoder
// refuse it all the same (the check and the decoder disagreeing), the run ends with an error that
// names the tool and says it is zorv's fault, never as if memory had run out: for the tool's help,
// its run and its completion alike.
TEST(ToolSchema, ADecoderRefusingWhatTheCheckPassedIsAFaultNamingTheTool) {
  // The schema gives "type" as a list, which the handshake rules refuse, so marking it as listed
  // by hand brings about the disagreement between check and decoder.
  const std::string fault =
      "fault in zorv: the listing's check passed a schema that does not decode: parsing input schema for "
      "read: json: cannot unmarshal array into field schemaProp.properties.type of type string";
  auto doc = json::Parse(R"({"properties":{"q":{"type":["string","null"]}}})");
  ASSERT_TRUE(doc.ok());
  auto document = std::make_shared<const json::Document>(std::move(doc).value());
  // As toolsOfPage would leave a schema whose check said it decodes.
  auto listed = [&] {
    // Builds a new, undecoded tool at each call, so every command below meets the schema at its
    // first use. The shared document goes in beside the value taken from it.
    mcpTool tool{"read", "Read a file.", {}};
    tool.Listed = listedSchema{document->root(), document};
    return tool;
  };
  mcpTool tool = listed();
  auto schema = toolSchema(tool);
  ASSERT_FALSE(schema.ok());
  EXPECT_EQ(schema.error().text(), fault);
  // A failed decode must leave the tool marked as waiting; otherwise a second call could return
  // the empty schema as if it were the tool's own.
  EXPECT_TRUE(tool.Listed) << "asked again, it fails again";

  // Help by flag, a bare run, a run with a flag and the help command each need the schema's flags,
  // so each must end with the fault.
  const std::vector<std::string> runs[] = {
      {"s", "read", "--help"}, {"s", "read"}, {"s", "read", "--q", "x"}, {"help", "s", "read"}};
  for (const auto& args : runs) {
    cli::Command root("zorv", "short", "Root.");
    addServerCommand(root, {"s", "S.", ""}, {listed()}, "http://127.0.0.1:9",
                     [](const std::string&, const std::string&, const ArgumentMap&, std::ostream&) {
                       // Reaching the callback would mean the tool was called without a decoded
                       // schema. It returns Ok so that the recorded failure is its only effect.
                       ADD_FAILURE() << "called";
                       return Status::Ok();
                     });
    std::ostringstream out, err;
    Status st = cli::Execute(root, args, out, err);
    ASSERT_FALSE(st.ok()) << args.back();
    EXPECT_EQ(st.error().text(), fault);
    EXPECT_EQ(out.str(), "") << args.back();
    // The whole error stream is compared, so the fault is printed once and no usage text comes
    // with it.
    EXPECT_EQ(err.str(), "Error: " + fault + "\n") << args.back();
  }
  cli::Command root("zorv", "short", "Root.");
  addServerCommand(root, {"s", "S.", ""}, {listed()}, "http://127.0.0.1:9", {});
  std::ostringstream out, err;
  (void)cli::Execute(root, {"__complete", "s", "read", "--"}, out, err);
  // Completion offers no candidates: standard output carries only the directive, 1, which the
  // error stream names ShellCompDirectiveError.
  EXPECT_EQ(out.str(), ":1\n");
  EXPECT_EQ(err.str(), "[Error] " + fault + "\nCompletion ended with directive: ShellCompDirectiveError\n");
}

// The answer holds five entries and a cursor to a further page. The null entry is dropped, so the
// entries after it move up by one, and the cursor is not followed.
TEST(ListTools, FromAServer) {
  FakeGateway gw({{.name = "items", .listResult = R"({"nextCursor":"page2","tools":[
    {"name":"search_items","description":"Search.","title":"T","annotations":{"readOnlyHint":true},
     "inputSchema":{"type":"object","properties":{"query":{"type":"string","description":"What"},
       "maxResults":{"type":"integer"}},"required":["query"]}},
    {"name":"bare"},
    null,
    {"name":"null_schema","description":"","inputSchema":null},
    {"name":"Caps.Name","inputSchema":{"Type":"object","Properties":{"x":{"TYPE":"boolean"}}}}]})"}});
  auto tools = listTools(http::DefaultClient(), gw.base_url() + "/mcp/v1/items");
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  ASSERT_EQ(tools->size(), 4u);
  EXPECT_EQ((*tools)[0].Name, "search_items");
  EXPECT_EQ((*tools)[0].Description, "Search.");
  EXPECT_EQ(dumpSchema((*tools)[0]), "type=object props=maxResults{integer|}query{string|What} req=query,");
  EXPECT_EQ((*tools)[1].Name, "bare");
  // A tool without inputSchema and one whose inputSchema is null both read as an empty schema, not
  // as an error.
  EXPECT_EQ(dumpSchema((*tools)[1]), "type= props= req=");
  EXPECT_EQ((*tools)[2].Name, "null_schema");
  EXPECT_EQ(dumpSchema((*tools)[2]), "type= props= req=");
  EXPECT_EQ((*tools)[3].Name, "Caps.Name");
  EXPECT_EQ(dumpSchema((*tools)[3]), "type=object props=x{boolean|} req=");

  // One page only, and the session is closed.
  EXPECT_EQ(gw.McpMethods("items"),
            (std::vector<std::string>{"initialize", "notifications/initialized", "tools/list", "DELETE"}));
}

// Each block starts from its own server or address and fails at a different stage, which the
// prefix of the error tells apart: reading a schema, listing the tools, or connecting.
TEST(ListTools, Failures) {
  {
    // One schema that does not decode fails the whole listing, even with a good tool before it,
    // and the error names the tool at fault.
    FakeGateway gw({{.name = "s",
                     .tools = {{.name = "good", .inputSchema = R"({"type":"object"})"},
                               {.name = "bad", .inputSchema = R"({"properties":{"p":{"type":["string","null"]}}})"}},
                     .stateless = true}});
    auto tools = listTools(http::DefaultClient(), gw.base_url() + "/mcp/v1/s");
    ASSERT_FALSE(tools.ok());
    EXPECT_EQ(
        tools.error().text(),
        "parsing input schema for bad: json: cannot unmarshal array into field schemaProp.properties.type of type "
        "string");
  }
  {
    // The session opens and only tools/list fails, so the prefix is "listing tools: " and the
    // server's own code and message follow.
    FakeGateway gw({{.name = "s", .listError = "no tools today"}});
    auto tools = listTools(http::DefaultClient(), gw.base_url() + "/mcp/v1/s");
    ASSERT_FALSE(tools.ok());
    EXPECT_EQ(tools.error().text(), R"(listing tools: calling "tools/list": MCP error -32603: no tools today)");
  }
  {
    // Credentials for the control plane are never offered to an MCP server that wants some.
    setenv("TALU_TOKEN", "control-plane-only", 1);
    // The token is in the environment before the request goes out, and the reply asks for
    // authorization, so a client inclined to offer the token would do so here.
    FakeGateway gw({{.name = "s"}}, "", [](const testing::RecordedRequest&) -> std::optional<Reply> {
      return Reply::Http(401, "Unauthorized", {"Content-Type: text/plain"}, "no");
    });
    auto tools = listTools(http::DefaultClient(), gw.base_url() + "/mcp/v1/s");
    // Cleared before the first ASSERT, which could return early and leave the variable set for
    // later tests.
    unsetenv("TALU_TOKEN");
    ASSERT_FALSE(tools.ok());
    EXPECT_EQ(tools.error().text(),
              R"(connecting to MCP server: calling "initialize": sending "initialize": Unauthorized)");
    // Without at least one recorded request the loop below would check nothing and still pass.
    ASSERT_GE(gw.requests().size(), 1u);
    for (const auto& r : gw.requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
  }
  {
    auto tools = listTools(http::DefaultClient(), "http://127.0.0.1:1/mcp");
    ASSERT_FALSE(tools.ok());
    // Only this much is compared, because the rest is the reason the connection failed, whose
    // wording depends on the platform.
    std::string prefix =
        R"(connecting to MCP server: calling "initialize": sending "initialize": rejected by transport: Post "http://127.0.0.1:1/mcp": )";
    EXPECT_EQ(tools.error().text().substr(0, prefix.size()), prefix) << tools.error().text();
  }
}

}  // namespace
}  // namespace zorv::app
