// What zorv offers a tool call while it runs at a terminal: a person who answers the server's
// questions (elicit.h), and one status line on standard error showing how far the call has come.
// Nothing of either on a pipe or a file: without a person, nobody answers for them, and without a
// terminal nobody watches a status line.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "mcp/client.h"
#include "zorv/elicit.h"

namespace zorv::app {

// Status lines drawn at most this often; progress in between is not shown.
inline constexpr std::chrono::milliseconds kProgressInterval{100};
// A status line longer than this many characters is cut, so that it never wraps (a wrapped line
// cannot be taken back with a carriage return).
inline constexpr std::size_t kMaxStatusWidth = 72;

class TerminalHooks : public mcp::ClientHooks {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Questions of `server` (its name) are asked at `prompt`, when there is one; the status line is
  // drawn on `status` (standard error, unfiltered), when there is one.
  TerminalHooks(std::string server, PromptTerminal* prompt, std::ostream* status,
                Clock clock = std::chrono::steady_clock::now);
  ~TerminalHooks() override { Erase(); }
  TerminalHooks(const TerminalHooks&) = delete;
  TerminalHooks& operator=(const TerminalHooks&) = delete;

  bool can_elicit() const override { return prompt_ != nullptr; }
  Result<std::string> Elicit(std::string_view key, const json::Value& request) override;
  bool wants_progress() const override { return status_ != nullptr; }
  void Progress(double progress, std::optional<double> total, std::string_view message) override;

  // Takes the status line back (carriage return, clear to the end of the line), so that what is
  // written next starts on a clean line.
  void Erase();

 private:
  std::string server_;
  PromptTerminal* prompt_;
  std::ostream* status_;
  Clock clock_;
  bool drawn_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// The status line for a progress report: "message: 3 of 10", "message: 3", or the numbers alone;
// control characters shown rather than obeyed, and cut at kMaxStatusWidth characters.
std::string progressLine(double progress, std::optional<double> total, std::string_view message);

}  // namespace zorv::app
