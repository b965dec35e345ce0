// Shell completion in zorv: a completion request names its server in the words after the request
// word, and only that server is asked for its tools, as for its help page. The rest of the answer
// comes from the command tree (cli/complete.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorv::app {

// The words after the request word (`__complete` or `__completeNoDesc`) when `arguments` ask for
// completions: not when no word follows it, nor when a server bears the request word's name (its
// command then takes the word, as it would any other).
std::optional<std::vector<std::string>> completionWords(const std::vector<std::string>& arguments,
                                                        const std::vector<std::string>& serverNames);

// The server whose tools the completion of `words` needs: the one the words before the word being
// completed name (targetedServer), so a server name still being typed asks no server.
std::string completionTarget(const std::vector<std::string>& words, const std::vector<std::string>& serverNames);

}  // namespace zorv::app
