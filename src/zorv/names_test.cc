/*
 * Pins down how raw arguments, server names, tool names and schema property names become
 * command-line words, by comparing exact results with expected strings. Most tests walk a table of
 * input and expected output and print the input on a mismatch, so one failing row neither hides
 * the others nor needs counting to find. The tests share no state; they have in common only a
 * helper that splits text into words.
 */
#include "zorv/names.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorv::app {
namespace {

// Splits on runs of white space, so it never yields an empty word: "" gives an empty vector. A
// test that needs an empty argument has to build its vector by hand.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Flags are skipped by their leading "-" alone, without knowing which take a value. So in
// "--output files search" the word "files" decides, while in "--output=files search" it is
// "search", which is no server, and the result is empty.
TEST(TargetedServer, FirstNonFlagWordDecides) {
  const std::vector<std::string> servers = {"files", "github"};
  struct Case {
    std::string args, want;
  } cases[] = {
      {"", ""},
      {"files", "files"},
      {"files search --query x", "files"},
      {"--verbose files search", "files"},
      {"-h files", "files"},
      {"--output files search", "files"},
      {"--output=files search", ""},
      {"Files", ""},
      {"nosuch files", ""},
      {"help files", "files"},
      {"help files search", "files"},
      {"help", ""},
      {"help nosuch", ""},
      {"help --all files", ""},
      {"files help", "files"},
      {"completion", ""},
      {"completion files", ""},
      {"-- files", "files"},
  };
  for (const auto& c : cases) EXPECT_EQ(targetedServer(words(c.args), servers), c.want) << c.args;
}

// "help" and "completion" are recognised before the server names are looked up, so a server with
// such a name is reached only as the word after "help".
TEST(TargetedServer, OddServerNamesAndArguments) {
  EXPECT_EQ(targetedServer({"completion"}, {"completion"}), "");
  EXPECT_EQ(targetedServer({"help"}, {"help"}), "");
  EXPECT_EQ(targetedServer({"help", "help"}, {"help"}), "help");
  EXPECT_EQ(targetedServer({"help", "-x"}, {"-x"}), "-x");  // the word after help is taken unchanged
  EXPECT_EQ(targetedServer({"", "files"}, {"files"}), "");  // an empty word is a word
  EXPECT_EQ(targetedServer({"files"}, {}), "");
}

// A server's own URL keeps its trailing slash; only the base URL is stripped, of every trailing
// slash, and a path in it such as /gw stays.
TEST(ServerURL, OwnURLUnchangedElseGatewayPathWithoutTrailingSlashes) {
  EXPECT_EQ(serverURL("http://localhost:8090/", "github", ""), "http://localhost:8090/mcp/v1/github");
  EXPECT_EQ(serverURL("http://localhost:9000//", "files", ""), "http://localhost:9000/mcp/v1/files");
  EXPECT_EQ(serverURL("http://h/gw", "files", ""), "http://h/gw/mcp/v1/files");
  EXPECT_EQ(serverURL("http://localhost:8090", "x", "http://other:1/mcp/"), "http://other:1/mcp/");
}

// The cut comes before the trim, so text that starts with a line feed gives an empty line rather
// than its second line. The "\r" of a CRLF ending goes with the trim.
TEST(FirstLine, CutsAtLineFeedAndTrimsUnicodeSpace) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"\nsecond", ""},
      {"File access tools.", "File access tools."},
      {"  Read a file.\r\nMore text", "Read a file."},
      {"\t\xc2\xa0 spaced \xe3\x80\x80\n", "spaced"},  // NBSP and ideographic space are white space
      {"a\xe2\x80\x8b", "a\xe2\x80\x8b"},              // zero-width space is not
      {"bad \xff ", "bad \xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstLine(c.in), c.want) << c.in;
}

// The prefix is matched case-sensitively and lower-casing comes last: "GitHub_list" does not match
// "github" and stays whole as "github_list", while "github_Get_PR" gives "pr".
TEST(SimplifyToolName, Rules) {
  struct Case {
    std::string tool, want;
  } cases[] = {
      {"github_create_issue", "issue"},
      {"github_Get_PR", "pr"},
      {"search_code", "search_code"},
      {"Search_Code", "search_code"},
      {"GitHub_list", "github_list"},
      {"github_", "github_"},
      {"github_list", "list"},
      {"github_ÄRGER", "ärger"},
      // A remainder ending in "_" leaves an empty last piece: the whole name, as for "github_".
      {"github_create_", "github_create_"},
      {"github_a__", "github_a__"},
      {"github__", "github__"},
  };
  for (const auto& c : cases) EXPECT_EQ(simplifyToolName("github", c.tool), c.want) << c.tool;
}

// The longer form does not guarantee distinct names: "github_a_b_c" and "github_x_b_c" both
// shorten to "c", then both become "b-c". Repeated listings count as a clash too, so
// "github_get_me" listed twice gives "get-me", not "me".
TEST(DeduplicateNames, Table) {
  struct Case {
    std::string tools, want;
  } cases[] = {
      {"github_create_issue github_list_issues github_get_me", "issue issues me"},
      {"github_create_issue github_update_issue", "create-issue update-issue"},
      {"github_issue github_create_issue", "issue create-issue"},
      {"github_list_repo_files github_get_files github_files", "repo-files get-files files"},
      {"github_Create_Issue github_Update_Issue", "create-issue update-issue"},
      {"github_Get_PR", "pr"},
      {"search_code", "search_code"},
      {"Search_Code", "search_code"},
      {"GitHub_list", "github_list"},
      {"github_", "github_"},
      {"github_a_b_c github_x_b_c", "b-c b-c"},
      {"github_list list", "list list"},
      // A tool whose name would be empty never takes the name of a tool the rules do name.
      {"github_create_ github_create", "github_create_ create"},
      {"github_create_issue_ github_update_issue_", "github_create_issue_ github_update_issue_"},
      {"github_ GITHUB_", "github_ github-"},
      // A full name listed again takes the name of its first listing.
      {"github_create_issue github_list_issues github_create_issue", "create-issue issues create-issue"},
      {"github_get_me github_get_me", "get-me get-me"},
  };
  for (const auto& c : cases) {
    std::vector<mcpTool> tools;
    for (const auto& n : words(c.tools)) tools.push_back(mcpTool{n, "", {}});
    auto names = deduplicateNames("github", tools);
    std::string got;
    for (const auto& n : names) got += (got.empty() ? "" : " ") + n;
    EXPECT_EQ(got, c.want) << c.tools;
  }
}

// Only ASCII capitals after the first character get a dash, each one its own, hence "u-r-l". In
// "a_B" the underscore and the capital each add one, giving "a--b"; "Σ" is just lower-cased.
TEST(SchemaNameToFlag, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"path", "path"},
      {"userName", "user-name"},
      {"user_name", "user-name"},
      {"UserName", "user-name"},
      {"URL", "u-r-l"},
      {"maxResults2", "max-results2"},
      {"HTTPProxy", "h-t-t-p-proxy"},
      {"a_B", "a--b"},
      {"_id", "-id"},
      {"Ärger", "ärger"},
      {"x\xffY", "x\xef\xbf\xbd-y"},             // an invalid byte is one character, U+FFFD
      {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},  // a truncated sequence: one U+FFFD per byte
      {"naïveΣ", "naïveσ"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(schemaNameToFlag(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace zorv::app
