#include "zorv/asking.h"

#include <charconv>
#include <sstream>
#include <utility>

#include "text/visible.h"

namespace zorv::app {
namespace {

// The shortest text that reads back as `d`: 3, 0.25, 1e+21.
std::string Number(double d) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// `s` cut after `width` characters (UTF-8 sequences kept whole), with "…" when cut.
std::string Cut(std::string s, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars++ == width) {
      s.resize(i);
      return s + "…";
    }
  }
  return s;
}

constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

std::string progressLine(double progress, std::optional<double> total, std::string_view message) {
  std::string numbers = Number(progress);
  if (total) numbers += " of " + Number(*total);
  std::ostringstream visible;
  {
    text::VisibleControlsBuf filter(visible.rdbuf());
    std::ostream out(&filter);
    if (!message.empty()) out << message << ": ";
    out << numbers;
    out.flush();
  }
  return Cut(visible.str(), kMaxStatusWidth);
}

TerminalHooks::TerminalHooks(std::string server, PromptTerminal* prompt, std::ostream* status, Clock clock)
    : server_(std::move(server)), prompt_(prompt), status_(status), clock_(std::move(clock)) {}

Result<std::string> TerminalHooks::Elicit(std::string_view, const json::Value& request) {
  if (!prompt_) return Error("nobody to ask");
  auto params = request.is_object() ? request.Find("params") : std::nullopt;
  if (!params || !params->is_object()) return Error("an elicitation without params");
  // The questions start on a line of their own.
  Erase();
  auto answer = answerElicitation(server_, *params, *prompt_);
  if (!answer.ok()) return answer.error();
  // Progress drawn after the answers is no older than them.
  last_.reset();
  return elicitResultJSON(*answer);
}

void TerminalHooks::Progress(double progress, std::optional<double> total, std::string_view message) {
  if (!status_) return;
  auto now = clock_();
  if (last_ && now - *last_ < kProgressInterval) return;
  last_ = now;
  *status_ << kEraseLine << progressLine(progress, total, message);
  status_->flush();
  drawn_ = true;
}

void TerminalHooks::Erase() {
  if (!drawn_ || !status_) return;
  *status_ << kEraseLine;
  status_->flush();
  drawn_ = false;
}

}  // namespace zorv::app
