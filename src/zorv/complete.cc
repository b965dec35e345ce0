/*
 * Recognises a shell completion request among the arguments and works out which single server must
 * list its tools to answer it.
 */
#include "zorv/complete.h"

#include <algorithm>

#include "cli/complete.h"
#include "zorv/names.h"

namespace zorv::app {

std::optional<std::vector<std::string>> completionWords(const std::vector<std::string>& arguments,
                                                        const std::vector<std::string>& serverNames) {
  auto request = cli::CompletionRequest(arguments);
  // With the request word last there is nothing to complete: for {"__complete"}, 0 + 1 >= 1. Past
  // this check the result holds at least one word.
  if (!request || *request + 1 >= arguments.size()) return std::nullopt;
  if (std::find(serverNames.begin(), serverNames.end(), arguments[*request]) != serverNames.end()) return std::nullopt;
  return std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(*request) + 1, arguments.end());
}

std::string completionTarget(const std::vector<std::string>& words, const std::vector<std::string>& serverNames) {
  // Without this, end() - 1 below would point before the start of an empty list.
  if (words.empty()) return {};
  // The last word is still being typed and is dropped: {"files", ""} gives "files", but {"files"}
  // gives no server.
  return targetedServer(std::vector<std::string>(words.begin(), words.end() - 1), serverNames);
}

}  // namespace zorv::app
