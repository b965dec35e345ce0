/*
 * Checks the prompting code without a real terminal, browser or environment. Most tests here walk
 * a table of cases: a schema or URL is built from text, a ScriptedTerminal plays the person's
 * lines, and the result, the text written and the count of unread lines are compared. Running out
 * of script counts as end of input, so a surplus question turns an expected accept into a cancel,
 * while a missing question leaves lines unread. Ctrl-C goes through base::Interrupt, which is
 * state outside the terminal, so tests that script it call base::Interrupt(0) before they assert
 * anything.
 */
#include "zorv/elicit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/interrupt.h"
#include "json/reader.h"

namespace zorv::app {
namespace {

// Markers are matched by value against a whole scripted line, and the leading control byte keeps
// them unlike anything a case types as an answer. The `<` also ends the hex escape: written as
// `\x04end`, the e would be read as a third digit and give a different byte.
constexpr const char* kEnd = "\x04<end>";
constexpr const char* kCtrlC = "\x03<interrupt>";

// Types the scripted lines one by one; kEnd ends the input, kCtrlC is Ctrl-C, and running out of
// lines ends the input too.
class ScriptedTerminal : public PromptTerminal {
 public:
  // `canOpen` decides what open() returns, so false plays a machine where the person has to open
  // the page.
  explicit ScriptedTerminal(std::vector<std::string> lines, bool canOpen = true)
      : lines_(std::move(lines)), canOpen_(canOpen) {}
  // Clears `line` first, so an end or an interrupt never leaves the previous answer in the
  // caller's string.
  platform::LineRead readLine(std::string& line) override {
    line.clear();
    // `next_` stays put here, so further reads keep returning kEnd and unread() stays at 0.
    if (next_ == lines_.size()) return platform::LineRead::kEnd;
    if (lines_[next_] == kEnd) {
      // The marker is consumed like an ordinary line; otherwise unread() would still count it and
      // the checks for 0 would fail.
      ++next_;
      return platform::LineRead::kEnd;
    }
    if (lines_[next_] == kCtrlC) {
      ++next_;
      // kInterrupted carries no signal number, so the signal is recorded before the read returns.
      // The tests then expect SIGINT in PromptInterrupted.
      base::Interrupt(SIGINT);
      return platform::LineRead::kInterrupted;
    }
    line = lines_[next_++];
    return platform::LineRead::kLine;
  }
  std::ostream& out() override { return out_; }
  // Records the URL whether or not opening succeeds, so `opened` tells what was handed over. With
  // `canOpen` false the URL is still listed.
  bool open(const std::string& url) override {
    opened.push_back(url);
    return canOpen_;
  }
  std::string written() const { return out_.str(); }
  // Zero means the whole script was read. It cannot show that too many questions were asked,
  // because reads past the end return kEnd; the expected action reveals that.
  std::size_t unread() const { return lines_.size() - next_; }
  std::vector<std::string> opened;

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  bool canOpen_;
  std::ostringstream out_;
};

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. Callers keep the Document in a local variable while they use its
// root().
json::Document parse(const std::string& text) {
  auto doc = json::Parse(text);
  EXPECT_TRUE(doc.ok()) << text;
  return std::move(doc).value();
}

// Splices text, so both arguments must already be valid JSON. For example, `{"x":{}}` alone gives
// `{"type":"object","properties":{"x":{}},"required":[]}`.
std::string schemaOf(const std::string& properties, const std::string& required = "[]") {
  return R"({"type":"object","properties":)" + properties + R"(,"required":)" + required + "}";
}

TEST(Elicit, FormAnswersBecomeContent) {
  struct Case {
    const char* name;
    std::string schema;
    std::vector<std::string> typed;  // the review's answer included
    // Compared as exact text, so member order, spacing and number form all matter: typed `1e1`
    // must come back as `10`.
    std::string content;
  };
  // Questions follow the schema's order while content is sorted. With z, a, m the lines "zed",
  // Enter, "y" leave out the optional a and give m before z. In the multiple choice, "3, 1 3"
  // mixes commas and spaces and repeats 3; the result is r, b, in the schema's order and without
  // the repeat. The default "zz" is not in its enum, so Enter there leaves the field out instead
  // of taking it.
  const Case cases[] = {
      {"required string",
       schemaOf(R"({"name":{"type":"string"}})", R"(["name"])"),
       {"octocat", "a"},
       R"({"name":"octocat"})"},
      {"members sorted, optional left out",
       schemaOf(R"({"z":{"type":"string"},"a":{"type":"number"},"m":{"type":"boolean"}})"),
       {"zed", "", "y", "accept"},
       R"({"m":true,"z":"zed"})"},
      {"numbers",
       schemaOf(R"({"n":{"type":"number","minimum":-1},"i":{"type":"integer","maximum":10}})"),
       {" -0.5e0 ", "1e1", "a"},
       R"({"i":10,"n":-0.5})"},
      {"defaults taken with Enter",
       schemaOf(R"({"s":{"type":"string","default":"x"},"n":{"type":"integer","default":3},)"
                R"("b":{"type":"boolean","default":false},"e":{"type":"string","enum":["p","q"],"default":"q"},)"
                R"("m":{"type":"array","items":{"type":"string","enum":["r","g","b"]},"default":["r","b"]}})",
                R"(["s","n","b","e","m"])"),
       {"", "", "", "", "", "a"},
       R"({"b":false,"e":"q","m":["r","b"],"n":3,"s":"x"})"},
      {"a default the field refuses is not offered",
       schemaOf(R"({"e":{"type":"string","enum":["p"],"default":"zz"}})"),
       {"", "a"},
       "{}"},
      {":none leaves out a default, :: a literal colon",
       schemaOf(R"({"s":{"type":"string","default":"x"},"t":{"type":"string"}})"),
       {":none", "::cancel", "a"},
       R"({"t":":cancel"})"},
      {"single choice by number, value or title",
       schemaOf(R"({"a":{"type":"string","enum":["Red","Green"]},)"
                R"("b":{"type":"string","oneOf":[{"const":"#f00","title":"Red"},{"const":"#0f0","title":"Green"}]},)"
                R"("c":{"type":"string","enum":["x","y"],"enumNames":["Ex","Why"]}})"),
       {"2", "Red", "Why", "a"},
       R"({"a":"Green","b":"#f00","c":"y"})"},
      {"multiple choices, repeated and out of order",
       schemaOf(R"({"m":{"type":"array","items":{"anyOf":[{"const":"r","title":"Red"},{"const":"g","title":"Green"},)"
                R"({"const":"b","title":"Blue"}]}}})"),
       {"3, 1 3", "a"},
       R"({"m":["r","b"]})"},
      {"formats",
       schemaOf(R"({"e":{"type":"string","format":"email"},"u":{"type":"string","format":"uri"},)"
                R"("d":{"type":"string","format":"date"},"t":{"type":"string","format":"date-time"}})"),
       {"a.b@example.com", "urn:isbn:0451450523", "2024-02-29", "2026-07-28T09:30:00.5+02:00", "a"},
       R"({"d":"2024-02-29","e":"a.b@example.com","t":"2026-07-28T09:30:00.5+02:00","u":"urn:isbn:0451450523"})"},
      {"no fields", R"({"type":"object","properties":{}})", {"a"}, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Document schema = parse(c.schema);
    ScriptedTerminal terminal(c.typed);
    Result<Elicited> got = askForm("srv", "Tell me", schema.root(), terminal);
    // Must be an ASSERT: the lines below dereference `got`, which holds no value after a failure.
    ASSERT_TRUE(got.ok()) << got.error().text() << "\n" << terminal.written();
    EXPECT_EQ(got->action, Elicited::Action::kAccept) << terminal.written();
    EXPECT_EQ(got->content, c.content) << terminal.written();
    EXPECT_EQ(terminal.unread(), 0u);
  }
}

// A refused answer must bring its reason and the same question again, not end the form or move on
// to the next field.
TEST(Elicit, BadAnswersAreAskedAgain) {
  struct Case {
    std::string property;
    std::string bad;
    std::string problem;  // what the prompt says of the bad answer
    std::string good;
  };
  // Several pairs sit right at a limit. `\xc3\xa9` is one character in two bytes, so refusing it
  // for a minimum of 2 shows that characters are counted, not bytes; typed twice it passes. 2023
  // is not a leap year, so February 29 is refused and 28 taken. Hour 24 is refused, yet second 60
  // and lower-case t and z are accepted. `1e999` is well formed but too large for a double.
  const Case cases[] = {
      {R"({"type":"string","format":"email"})", "not an address", "that is not an email address", "a@b"},
      {R"({"type":"string","format":"email"})", "a@b..c", "that is not an email address", "a@b.c"},
      {R"({"type":"string","format":"uri"})", "example.com/x", "that is not an absolute URI", "https://x/"},
      {R"({"type":"string","format":"date"})", "2023-02-29", "that is not a date", "2023-02-28"},
      {R"({"type":"string","format":"date-time"})", "2026-07-28 09:30:00Z", "that is not a date and time",
       "2026-07-28T09:30:00Z"},
      {R"({"type":"string","format":"date-time"})", "2026-07-28T24:00:00Z", "that is not a date and time",
       "2026-07-28t23:59:60z"},
      {R"({"type":"string","minLength":2,"maxLength":3})", "\xc3\xa9", "the text must have 2 to 3 characters",
       "\xc3\xa9\xc3\xa9"},
      {R"({"type":"string","maxLength":1})", "ab", "the text must have at most 1 characters", "b"},
      {R"({"type":"number"})", "12abc", "that is not a number", "12"},
      {R"({"type":"number"})", "inf", "that is not a number", "1"},
      {R"({"type":"number"})", "1e999", "that is not a number", "1"},
      {R"({"type":"integer","minimum":1,"maximum":5})", "2.5", "that is not a whole number", "2"},
      {R"({"type":"integer","minimum":1,"maximum":5})", "6", "the number must be from 1 to 5", "5"},
      {R"({"type":"number","minimum":0.5})", "0.25", "the number must be at least 0.5", "0.5"},
      {R"({"type":"boolean"})", "maybe", "answer y or n", "NO"},
      {R"({"type":"string","enum":["a","b"]})", "3", "that is not one of the choices", "1"},
      {R"({"type":"array","items":{"type":"string","enum":["a","b","c"]},"maxItems":2})", "1,2,3",
       "choose at most 2 of them", "1,2"},
      {R"({"type":"array","items":{"type":"string","enum":["a","b"]},"minItems":1})", ":none",
       "choose at least 1 of them", "b"},
      {R"({"type":"array","items":{"type":"string","enum":["a","b"]}})", "1 x", "\"x\" is not one of the choices", "a"},
      {R"({"type":"string"})", "", "This field is required", "x"},
      {R"({"type":"string"})", ":none", "This field is required", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property + " <- " + c.bad);
    // The field is made required because an empty answer and ":none" are refused for that reason
    // in the last two cases; for an optional field they would leave it out.
    json::Document schema = parse(schemaOf(R"({"f":)" + c.property + "}", R"(["f"])"));
    ScriptedTerminal terminal({c.bad, c.good, "a"});
    Result<Elicited> got = askForm("srv", "", schema.root(), terminal);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->action, Elicited::Action::kAccept);
    // Accepting with no unread lines is not enough proof: had the bad answer been taken, the
    // review could have read the good one, asked again and then taken "a". The problem text shows
    // the refusal; the two spaces are its indent.
    EXPECT_NE(terminal.written().find("  " + c.problem), std::string::npos) << terminal.written();
    EXPECT_EQ(terminal.unread(), 0u) << terminal.written();
  }
}

TEST(Elicit, DeclineCancelEndAndInterrupt) {
  // Two fields give fixed positions in the script: line one answers a, line two answers b, line
  // three answers the review.
  const std::string schema = schemaOf(R"({"a":{"type":"string"},"b":{"type":"boolean"}})", R"(["a"])");
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    Elicited::Action action;
  };
  // ":cancel" works with spaces around it. In the last case "2" at the review asks for b again,
  // and ":decline" there refuses the whole request, not just the change. "End of input at review"
  // has no marker; its script simply runs out after two lines.
  const Case cases[] = {
      {"decline at the first question", {":decline"}, Elicited::Action::kDecline},
      {"cancel at the second", {"x", " :cancel "}, Elicited::Action::kCancel},
      {"end of input in the middle", {"x", kEnd}, Elicited::Action::kCancel},
      {"decline at review", {"x", "y", "d"}, Elicited::Action::kDecline},
      {"cancel at review", {"x", "y", "cancel"}, Elicited::Action::kCancel},
      {"end of input at review", {"x", "y"}, Elicited::Action::kCancel},
      {"decline while changing an answer", {"x", "y", "2", ":decline"}, Elicited::Action::kDecline},
  };
  json::Document doc = parse(schema);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal terminal(c.typed);
    Result<Elicited> got = askForm("srv", "", doc.root(), terminal);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->action, c.action);
    // Answers given before the refusal must not come back: "x" was already typed in all but the
    // first case.
    EXPECT_EQ(got->content, "");
  }
  // The first element names its type so that the list's element type can be deduced; a bare inner
  // brace list would give the compiler nothing to deduce from. The two scripts interrupt at the
  // first question and at the review.
  for (const std::vector<std::string>& typed : {std::vector<std::string>{kCtrlC}, {"x", "y", kCtrlC}}) {
    ScriptedTerminal terminal(typed);
    Result<Elicited> got = askForm("srv", "", doc.root(), terminal);
    // Reset before the assertions, since a failing ASSERT leaves the function and the recorded
    // signal would then reach later tests. The error keeps its own int, so its signal still reads
    // SIGINT below.
    base::Interrupt(0);
    ASSERT_FALSE(got.ok());
    const PromptInterrupted* stop = got.error().Find<PromptInterrupted>();
    ASSERT_NE(stop, nullptr) << got.error().text();
    EXPECT_EQ(stop->signal, SIGINT);
  }
}

TEST(Elicit, ReviewShowsAnswersAndChangesOne) {
  json::Document schema = parse(schemaOf(
      R"({"name":{"type":"string","title":"Your name"},"color":{"type":"string","oneOf":[{"const":"#f00","title":"Red"},)"
      R"({"const":"#0f0","title":"Green"}]},"age":{"type":"integer"}})",
      R"(["name"])"));
  // Ann, Red by number, and Enter to skip age lead to the first review. There "9" is refused, as
  // there are three fields. "2" reopens color and Enter keeps Red; "3" reopens age and 41 fills
  // it; a capital "A" accepts.
  ScriptedTerminal terminal({"Ann", "1", "", "9", "2", "", "3", "41", "A"});
  Result<Elicited> got = askForm("people", "Who are you?", schema.root(), terminal);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->action, Elicited::Action::kAccept);
  EXPECT_EQ(got->content, R"({"age":41,"color":"#f00","name":"Ann"})");
  // written() returns a copy; binding it to a const reference keeps that copy alive to the end of
  // the test.
  const std::string& out = terminal.written();
  // A titled field shows its title and name, an untitled one its name alone. The choice appears as
  // its title Red, although the content sends its value `#f00`.
  const std::string firstReview =
      "Your answers for \"people\":\n"
      "  1. Your name (name): Ann\n"
      "  2. color: Red\n"
      "  3. age: (left out)\n"
      "Send them? a = accept and send, d = decline, c = cancel, or a field's number to change it: ";
  EXPECT_NE(out.find(firstReview), std::string::npos) << out;
  EXPECT_NE(out.find("  Type a, d, c or a field's number.\n"), std::string::npos) << out;  // "9"
  // Changing a field offers its answer so far.
  EXPECT_NE(out.find("color: one choice: its number\n  1) Red\n  2) Green\n[Red] > "), std::string::npos) << out;
  EXPECT_NE(out.find("  3. age: 41\n"), std::string::npos) << out;
  // rfind with position 0 can match only at the start, so this demands that the output begins with
  // the heading.
  EXPECT_EQ(out.rfind("The MCP server \"people\" asks for input:\n  Who are you?\n", 0), 0u) << out;
  EXPECT_NE(out.find(":decline"), std::string::npos);  // the first prompt says how to decline
  EXPECT_NE(out.find("Your name (name) (required): text\n> "), std::string::npos) << out;
}

// Text from the server could carry terminal commands, so control characters must appear as visible
// escapes in the server name, message, title, description and choices.
TEST(Elicit, ServerTextShowsControlCharacters) {
  json::Document schema =
      parse(schemaOf(R"({"f":{"type":"string","title":"T\r","description":"d\u001b[2J","enum":["v\u0007"]}})"));
  ScriptedTerminal terminal({"1", "a"});
  Result<Elicited> got = askForm("s\u009b", "line one\nline\u001b]52;c;x\u0007two", schema.root(), terminal);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->content, "{\"f\":\"v\\u0007\"}");
  const std::string& out = terminal.written();
  EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos) << out;
  // U+009B is a one-character form of ESC [ and takes the bytes C2 9B in UTF-8, so a search for
  // ESC alone would miss it.
  EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << out;
  // The newline in the message stays a real line break, with the second line indented like the
  // first; the other control characters become escapes.
  for (const char* shown :
       {"\"s\\u009b\"", "  line one\n  line\\x1b]52;c;x\\atwo\n", "T\\r (f)", "  d\\x1b[2J\n", "  1) v\\a\n"}) {
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
  }
}

TEST(Elicit, SchemasThatCannotBeAsked) {
  // Pairs a schema with part of its expected error. In the last one x could be asked by itself,
  // but "required" names y, which has no property, so the whole schema has to be checked before
  // the first question.
  const std::pair<std::string, std::string> cases[] = {
      {R"([])", "the form cannot be asked: the requested schema is not an object"},
      {R"({"type":"array"})", "the requested schema's type is \"array\", not \"object\""},
      {schemaOf(R"({"o":{"type":"object"}})"), "property \"o\": type \"object\" is not one a form can ask for"},
      {schemaOf(R"({"x":{}})"), "property \"x\": it has no \"type\""},
      {schemaOf(R"({"x":{"type":"string","format":"ipv4"}})"), "format \"ipv4\" is not one zorv can check"},
      {schemaOf(R"({"x":{"type":"array","items":{"type":"number"}}})"), "a list whose items are not string choices"},
      {schemaOf(R"({"x":{"type":"string","enum":[1]}})"), "a choice in \"enum\" is not a string"},
      {schemaOf(R"({"x":{"type":"string","oneOf":[{"title":"t"}]}})"), "a choice has no string \"const\""},
      {schemaOf(R"({"x":{"type":"string","maxLength":-1}})"), "maxLength is not a count"},
      {schemaOf(R"({"x":{"type":"number","minimum":"1"}})"), "minimum is not a number"},
      {schemaOf(R"({"x":{"type":"string"}})", R"(["y"])"), "property \"y\": it is required but the schema"},
  };
  for (const auto& [schema, error] : cases) {
    SCOPED_TRACE(schema);
    json::Document doc = parse(schema);
    // One "a" is enough to accept a form without fields, so a bad schema mistaken for an empty
    // form would succeed and fail the ASSERT_FALSE below.
    ScriptedTerminal terminal({"a"});
    Result<Elicited> got = askForm("srv", "m", doc.root(), terminal);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text().find(error), std::string::npos) << got.error().text();
    EXPECT_EQ(terminal.written(), "");  // nothing asked
  }
}

TEST(Elicit, URLAsksConsentBeforeOpening) {
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::string> typed;
    bool canOpen;
    Elicited::Action action;
    // Whether the URL was handed to open(), not whether a browser started: it is true in the "no
    // opener" case, where open() returns false.
    bool opened;
    std::vector<std::string> shown;  // texts the prompt must show
  };
  const Case cases[] = {
      {"accepted and opened",
       "https://mcp.example.com/ui/key?x=1",
       {"y", ""},
       true,
       Elicited::Action::kAccept,
       true,
       {"  URL:  https://mcp.example.com/ui/key?x=1\n  Host: mcp.example.com\n", "Opened in your browser.\n",
        "Press Enter when you are done there"}},
      {"accepted, no opener",
       "http://127.0.0.1:9/x",
       {"accept", ""},
       false,
       Elicited::Action::kAccept,
       true,
       {"Open the URL above in your browser.\n"}},
      {"punycode host",
       "https://xn--pple-43d.com/",
       {"maybe", "y", ""},
       true,
       Elicited::Action::kAccept,
       true,
       {"Host: xn--pple-43d.com\n", "Warning: the host is written in punycode", "Type y, n or c: "}},
      {"punycode in a later label",
       "https://login.XN--80ak6aa92e.com/",
       {"n"},
       true,
       Elicited::Action::kDecline,
       false,
       {"punycode"}},
      {"host not ASCII",
       "https://\xd0\xb0pple.com/",
       {"c"},
       true,
       Elicited::Action::kCancel,
       false,
       {"Warning: the host has characters outside plain ASCII"}},
      {"user name before the host",
       "https://google.com@evil.example/",
       {kEnd},
       true,
       Elicited::Action::kCancel,
       false,
       {"Host: evil.example\n", "Warning: the URL has a user name before the host"}},
      {"not a web address",
       "javascript:alert(1)",
       {"y", ""},
       true,
       Elicited::Action::kAccept,
       false,
       {"Host: (none)\n", "zorv will not open it", "Open the URL above in your browser.\n"}},
      {"end of input after consent", "https://a.example/", {"y", kEnd}, true, Elicited::Action::kCancel, true, {}},
      {"control characters",
       "https://a.example/\x1b[2J",
       {":decline"},
       true,
       Elicited::Action::kDecline,
       false,
       {"URL:  https://a.example/\\x1b[2J\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal terminal(c.typed, c.canOpen);
    Result<Elicited> got = askURL("keys", "Set your key.", c.url, terminal);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->action, c.action);
    // Empty even when accepted: a web page yields no form answers, and the result sent back then
    // has no "content" member.
    EXPECT_EQ(got->content, "");
    // Compares the whole list, so a second open or a URL altered on the way would fail too.
    EXPECT_EQ(terminal.opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    const std::string& out = terminal.written();
    EXPECT_EQ(out.rfind("The MCP server \"keys\" asks you to open a web page:\n  Set your key.\n", 0), 0u) << out;
    EXPECT_NE(out.find("zorv has not opened or fetched it. Open it? y = accept, n = decline, c = cancel: "),
              std::string::npos);
    for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(terminal.unread(), 0u);
  }
  // Ctrl-C comes while waiting for Enter, after consent. Unlike an end of input at the same point,
  // it must give an error and not a cancel.
  ScriptedTerminal stopped({"y", kCtrlC});
  Result<Elicited> got = askURL("keys", "", "https://a.example/", stopped);
  base::Interrupt(0);
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().Find<PromptInterrupted>(), nullptr);
}

TEST(Elicit, ChoosesTheOpener) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    platform::Desktop desktop;
    Env env;
    // One answer for whichever program is looked up.
    bool onPath;
    UrlOpener::Kind kind;
    std::string program;
  };
  // An empty DISPLAY counts as no graphical session, the same as an unset one. A session without
  // the program on PATH falls back to opening by hand. Mac needs no variable, just the program,
  // and Windows gives its association even with `onPath` false.
  const Case cases[] = {
      {platform::Desktop::kFreedesktop, {{"DISPLAY", ":0"}}, true, UrlOpener::Kind::kProgram, "xdg-open"},
      {platform::Desktop::kFreedesktop,
       {{"WAYLAND_DISPLAY", "wayland-0"}},
       true,
       UrlOpener::Kind::kProgram,
       "xdg-open"},
      {platform::Desktop::kFreedesktop, {{"DISPLAY", ""}}, true, UrlOpener::Kind::kByHand, ""},
      {platform::Desktop::kFreedesktop, {}, true, UrlOpener::Kind::kByHand, ""},
      {platform::Desktop::kFreedesktop, {{"DISPLAY", ":0"}}, false, UrlOpener::Kind::kByHand, ""},
      {platform::Desktop::kMac, {}, true, UrlOpener::Kind::kProgram, "open"},
      {platform::Desktop::kMac, {}, false, UrlOpener::Kind::kByHand, ""},
      {platform::Desktop::kWindows, {}, false, UrlOpener::Kind::kAssociation, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> looked;
    UrlOpener got = chooseOpener(
        c.desktop,
        [&](const char* name) -> std::optional<std::string> {
          // Keeps unset and empty apart: a missing name gives nullopt, while `{"DISPLAY", ""}`
          // arrives as an empty string. The return type is spelled out because the two returns
          // have different types.
          auto it = c.env.find(name);
          if (it == c.env.end()) return std::nullopt;
          return it->second;
        },
        [&](const std::string& program) {
          looked.push_back(program);
          return c.onPath;
        });
    EXPECT_EQ(got.kind, c.kind) << c.program;
    EXPECT_EQ(got.program, c.program);
  }
}

TEST(Elicit, AnswersARequestAndWritesItsResult) {
  struct Case {
    std::string params;
    std::vector<std::string> typed;
    std::string result;  // the ElicitResult, or the error
  };
  // The first case has no "mode" and is treated as a form. An empty script means end of input at
  // the first question, so the URL request there is cancelled; the three error cases fail without
  // needing an answer. "elicitationId" is accepted and does not appear in the result.
  const Case cases[] = {
      {R"({"message":"m","requestedSchema":{"type":"object","properties":{"n":{"type":"integer"}}}})",
       {"7", "a"},
       R"({"action":"accept","content":{"n":7}})"},
      {R"({"mode":"form","message":"m","requestedSchema":{"type":"object","properties":{}}})",
       {"d"},
       R"({"action":"decline"})"},
      {R"({"mode":"url","message":"m","url":"https://a.example/","elicitationId":"e1"})",
       {"y", ""},
       R"({"action":"accept"})"},
      {R"({"mode":"url","message":"m","url":"https://a.example/"})", {}, R"({"action":"cancel"})"},
      {R"({"mode":"url","message":"m"})", {}, "the request to open a web page has no URL"},
      {R"({"mode":"carrier-pigeon","message":"m"})",
       {},
       "the elicitation mode \"carrier-pigeon\" is not one zorv knows"},
      {R"({"message":"m"})", {}, "the form cannot be asked: the request has no requestedSchema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    json::Document params = parse(c.params);
    ScriptedTerminal terminal(c.typed);
    Result<Elicited> got = answerElicitation("srv", params.root(), terminal);
    // Puts success and failure into one string so that a single table covers both. Errors are
    // compared in full here, not by a part of their text.
    EXPECT_EQ(got.ok() ? elicitResultJSON(*got) : got.error().text(), c.result);
  }
}

}  // namespace
}  // namespace zorv::app
