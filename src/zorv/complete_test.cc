/*
 * Checks the two steps of a completion request on plain word lists, without a command tree or a
 * server: first which words are to be completed, then which server they name.
 */
#include "zorv/complete.h"

#include <gtest/gtest.h>

namespace zorv::app {
namespace {

using Words = std::vector<std::string>;

TEST(CompletionWords, TheWordsAfterTheRequestWord) {
  const Words servers{"files", "github"};
  EXPECT_EQ(completionWords({"__complete", "files", ""}, servers), (Words{"files", ""}));
  EXPECT_EQ(completionWords({"__completeNoDesc", ""}, servers), (Words{""}));
  // A flag may stand before the request word and is dropped with it: the word is found at index 1,
  // so the result starts at index 2.
  EXPECT_EQ(completionWords({"--x=1", "__complete", "fi"}, servers), (Words{"fi"}));
  // No request: no word to complete, the word elsewhere, or a server of that name.
  EXPECT_EQ(completionWords({"__complete"}, servers), std::nullopt);
  EXPECT_EQ(completionWords({"files", "__complete", ""}, servers), std::nullopt);
  EXPECT_EQ(completionWords({"help", "__complete", ""}, servers), std::nullopt);
  EXPECT_EQ(completionWords({"completion", "bash"}, servers), std::nullopt);
  EXPECT_EQ(completionWords({"__complete", "x"}, {"__complete"}), std::nullopt);
}

// Flags and a leading "help" are passed over, but the first other word decides: after "nosuch",
// the later "files" is not considered.
TEST(CompletionTarget, TheServerNamedBeforeTheWordBeingCompleted) {
  const Words servers{"files", "github"};
  struct Case {
    Words words;
    std::string want;
  } cases[] = {
      {{""}, ""},
      {{"files"}, ""},  // still being typed: no server is asked
      {{"files", ""}, "files"},
      {{"files", "read", "--p"}, "files"},
      {{"help", "github", ""}, "github"},
      {{"help", "gi"}, ""},
      {{"-h", "files", ""}, "files"},
      {{"nosuch", "files", ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(completionTarget(c.words, servers), c.want) << c.words.size();
}

}  // namespace
}  // namespace zorv::app
