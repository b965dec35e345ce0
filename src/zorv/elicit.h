// Answering a server's request for input (MCP's elicitation/create) at a terminal: a form asked
// field by field, or a web page the person agrees to open. Prompts go to standard error and
// answers come from standard input, a line each, in the terminal's ordinary mode, so that Ctrl-C
// and end of input leave the terminal as it was. Only asked when a person is there (canPrompt):
// without one, nobody decides for them.
//
// At every question an answer of ":decline" refuses the request and ":cancel" dismisses it; end
// of input (Ctrl-D) dismisses it too. "::" at the start of an answer stands for a literal ":".
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "platform/terminal.h"

namespace zorv::app {

// The terminal a question is asked at.
class PromptTerminal {
 public:
  virtual ~PromptTerminal() = default;
  // One line the person typed, without its line end.
  virtual platform::LineRead readLine(std::string& line) = 0;
  // Where questions are written (standard error).
  virtual std::ostream& out() = 0;
  // Hands `url` to the desktop's browser; false when there is no way to (the person opens it).
  virtual bool open(const std::string& url) = 0;
};

// Whether a person can answer: standard input and standard error are both terminals.
bool canPrompt();

// How a URL reaches the browser on this machine.
struct UrlOpener {
  enum class Kind { kByHand, kProgram, kAssociation };
  Kind kind = Kind::kByHand;
  std::string program;  // kProgram: run as `program URL`
};

// The opener for `desktop`: xdg-open in a graphical session (DISPLAY or WAYLAND_DISPLAY set and
// not empty) when it is on PATH, open on a Mac when on PATH, the shell's association on Windows;
// by hand otherwise. `getenv` and `onPath` are the system's in ProcessTerminal.
UrlOpener chooseOpener(platform::Desktop desktop, const std::function<std::optional<std::string>(const char*)>& getenv,
                       const std::function<bool(const std::string&)>& onPath);

// The process's standard input and error, and the opener chooseOpener picks for this machine.
class ProcessTerminal : public PromptTerminal {
 public:
  platform::LineRead readLine(std::string& line) override;
  std::ostream& out() override;
  bool open(const std::string& url) override;
};

// What the person decided.
struct Elicited {
  enum class Action { kAccept, kDecline, kCancel };
  Action action = Action::kCancel;
  // For an accepted form: the answers as a JSON object, members sorted by name. Empty otherwise.
  std::string content;
};

// Carried by the error of a question that Ctrl-C (or another request to stop) ended: the caller
// cancels its request and ends as the signal would.
struct PromptInterrupted : ErrorPayload {
  explicit PromptInterrupted(int s) : signal(s) {}
  int signal;
};

// Asks for the form `requestedSchema` (a flat object of strings, numbers, integers, booleans and
// enumerations) on behalf of `server`, showing `message`; the person reviews the answers before
// they are sent. A schema that cannot be asked fails before any question, naming the property and
// the reason; a request to stop fails with PromptInterrupted.
Result<Elicited> askForm(std::string_view server, std::string_view message, const json::Value& requestedSchema,
                         PromptTerminal& terminal);

// Shows `url` with its host set apart (warning when the host is punycode or not plain ASCII) and
// asks for consent to open it. Accepting hands an http or https URL to the opener, or asks the
// person to open it; either way the answer waits for Enter, once they are done there. The URL is
// never fetched.
Result<Elicited> askURL(std::string_view server, std::string_view message, std::string_view url,
                        PromptTerminal& terminal);

// One elicitation/create request's `params`: form mode ("mode" absent or "form") or URL mode.
Result<Elicited> answerElicitation(std::string_view server, const json::Value& params, PromptTerminal& terminal);

// The ElicitResult to send back: {"action":"accept","content":{...}} for an accepted form,
// {"action":"accept"} for a URL, {"action":"decline"} and {"action":"cancel"}.
std::string elicitResultJSON(const Elicited& answer);

}  // namespace zorv::app
