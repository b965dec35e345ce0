#include "zorv/run.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/interrupt.h"
#include "base/phases.h"
#include "cli/complete.h"
#include "http/bearer.h"
#include "http/url.h"
#include "platform/platform.h"
#include "text/quote.h"
#include "text/visible.h"
#include "zorv/commands.h"
#include "zorv/complete.h"
#include "zorv/discovery.h"
#include "zorv/elicit.h"
#include "zorv/gateway.h"
#include "zorv/invoke.h"
#include "zorv/names.h"
#include "zorv/stdstreams.h"
#include "zorv/texts.h"

namespace zorv::app {

namespace {

std::unique_ptr<cli::Command> rootCommand() {
  return std::make_unique<cli::Command>(std::string(texts::kRootName), std::string(texts::kRootShort),
                                        std::string(texts::kRootLong));
}

// What a run builds and keeps to its end: the command tree and the listing it came from.
struct RunState {
  std::unique_ptr<cli::Command> root;
  Result<std::vector<quorlin::api::vyn::v1alpha1::MCPServer>> servers =
      std::vector<quorlin::api::vyn::v1alpha1::MCPServer>();
  // What the listing found out for the call that follows it.
  mcp::EraMemo eras;
  std::map<std::string, mcp::ListedTool> listedTools;  // by the tool's full name
};

// How a run ended: with an exit status, or stopped by a signal the user sent (SIGINT, SIGTERM; on
// Windows Ctrl-C), which then ends the process.
struct Ending {
  int status = 0;
  int signal = 0;
};

Ending run(RunState& state, const RunConfig& config, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err);

}  // namespace

int Run(const RunConfig& config, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RunState state;
  const Ending ending = run(state, config, args, out, err);
  return ending.signal != 0 ? 128 + ending.signal : ending.status;
}

namespace {

Ending run(RunState& state, const RunConfig& config, const std::vector<std::string>& args, std::ostream& rawOut,
           std::ostream& rawErr) {
  // Help and error text on a terminal goes through a filter that shows control characters.
  text::VisibleControlsBuf visibleOut(rawOut.rdbuf()), visibleErr(rawErr.rdbuf());
  std::ostream filteredOut(&visibleOut), filteredErr(&visibleErr);
  filteredOut.tie(rawOut.tie());
  filteredErr.tie(rawErr.tie());
  std::ostream& out = config.outIsTerminal ? filteredOut : rawOut;
  std::ostream& err = config.errIsTerminal ? filteredErr : rawErr;

  // The token rides only on control-plane calls: a client of its own adds it, in front of the
  // given client's transport (which it does not own), while MCP traffic goes through config.mcp.
  std::unique_ptr<http::Client> bearerClient;
  if (!config.token.empty()) {
    std::shared_ptr<http::Transport> base(std::shared_ptr<http::Transport>(), &config.controlPlane->transport());
    bearerClient = std::make_unique<http::Client>(std::make_shared<http::bearerTransport>(config.token, base));
  }
  http::Client& controlPlane = bearerClient ? *bearerClient : *config.controlPlane;
  http::Client& mcpClient = *config.mcp;
  const std::string& baseURL = config.baseURL;

  state.root = rootCommand();
  cli::Command& root = *state.root;

  auto& servers = state.servers;
  servers = listServers(controlPlane, baseURL);
  if (!servers.ok()) {
    // A completion request answers in its own protocol, whatever went wrong.
    if (completionWords(args, {})) {
      cli::CompletionFailed(
          "could not reach gateway at " + http::RedactPassword(baseURL) + ": " + servers.error().text(), out, err);
      out.flush();
      err.flush();
      return {};
    }
    err << "error: could not reach gateway at " << http::RedactPassword(baseURL) << ": " << servers.error().text()
        << "\n";
    if (!config.endpointSet) err << texts::kEndpointTip;
    err.flush();
    return {.status = 1};
  }

  std::vector<std::string> names;
  names.reserve(servers->size());
  for (const auto& s : *servers) names.push_back(s.name());
  const auto completing = completionWords(args, names);
  const std::string targeted = completing ? completionTarget(*completing, names) : targetedServer(args, names);

  // What the listing learnt of the targeted server's protocol era and of its tools' header
  // annotations serves the call too.
  auto& eras = state.eras;
  auto& listedTools = state.listedTools;
  // A tool's result is data: it goes to the raw stream, never filtered.
  // Only the targeted server's tools can be called. At a terminal a person answers its questions
  // and sees its progress; the status line goes to the raw stream, its control characters meant.
  // A task's status messages are for a person watching: shown at a terminal only, filtered.
  std::ostream* taskStatus = config.errIsTerminal ? &err : nullptr;
  const ToolCaller call = [&mcpClient, &rawOut, &rawErr, &eras, &listedTools, &config, &targeted, taskStatus](
                              const std::string& serverURL, const std::string& toolName, const ArgumentMap& arguments,
                              std::ostream&) {
    auto listed = listedTools.find(toolName);
    ProcessTerminal terminal;
    TerminalHooks hooks(targeted, config.canPrompt ? &terminal : nullptr, config.errIsTerminal ? &rawErr : nullptr);
    return invokeTool(mcpClient, serverURL, toolName, arguments, rawOut, &eras,
                      listed == listedTools.end() ? mcp::ListedTool{} : listed->second, &hooks, taskStatus);
  };
  // Only the first server of a name can ever run, so only its tools are listed: other servers of
  // that name, each with a URL of its own, get commands without tools like every untargeted one.
  bool toolsListed = false;
  for (const auto& s : *servers) {
    const ServerInfo info{s.name(), s.description(), s.url()};
    std::vector<mcpTool> tools;
    if (!toolsListed && !targeted.empty() && info.Name == targeted) {
      toolsListed = true;
      std::vector<listingWarning> warnings;
      auto listed = listTools(mcpClient, serverURL(baseURL, info.Name, info.URL), &eras, &warnings);
      // Stopped by the user: nothing more to say or do.
      if (!listed.ok()) {
        if (int signal = base::InterruptionOf(listed.error())) return {.signal = signal};
      }
      for (const auto& w : completing ? std::vector<listingWarning>{} : warnings) {
        if (w.Tool.empty()) {
          err << "warning: listing tools for " << text::Quote(info.Name) << ": " << w.Text << "\n";
        } else {
          err << "warning: leaving out tool " << text::Quote(w.Tool) << " of " << text::Quote(info.Name) << ": "
              << w.Text << "\n";
        }
      }
      if (listed.ok()) {
        tools = std::move(*listed);
        for (const auto& t : tools) listedTools.emplace(t.Name, t.ForCall);
      } else if (completing) {
        cli::CompletionFailed("could not list tools for " + text::Quote(info.Name) + ": " + listed.error().text(), out,
                              err);
        out.flush();
        err.flush();
        return {};
      } else {
        err << "warning: could not list tools for " << text::Quote(info.Name) << ": " << listed.error().text() << "\n";
      }
    }
    addServerCommand(root, info, std::move(tools), baseURL, call);
  }
  ZORV_PHASE("command tree");

  // A console program opened from the Windows desktop gets a console window of its own that
  // closes when it exits: say where to run it instead, and leave time to read that.
  if (platform::StartedFromDesktop()) {
    err << texts::kStartedFromDesktop;
    err.flush();
    platform::SleepSeconds(5);
    return {.status = 1};
  }

  Status status = cli::Execute(root, args, out, err);
  out.flush();
  err.flush();
  if (status.ok()) return {};
  return {.status = 1, .signal = base::InterruptionOf(status.error())};
}

}  // namespace

int Main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A run's large buffers come one after another (the listing, then a server's tools/list answer
  // and what is read from it), each freed before the next is made. Kept in the heap instead of
  // mapped and unmapped each, the next one reuses the pages the last one already touched rather
  // than faulting in fresh zeroed ones, which with a large catalogue is a good part of the run's
  // CPU. Blocks beyond 32 MiB are still mapped on their own, and a short run has no use for
  // giving freed memory back early.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  setUpStandardStreams();
#ifdef SIGPIPE
  // Output that cannot be written is dropped, not fatal: a reader that leaves early (zorv ... |
  // head) must not kill the run, just as a full disk does not fail it.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  // An empty TALU_ENDPOINT means the default, but still counts as set for the tip: whoever set it
  // is already pointing zorv somewhere.
  const std::optional<std::string> endpointVar = platform::Getenv("TALU_ENDPOINT");
  RunConfig config;
  config.baseURL = endpointVar && !endpointVar->empty() ? *endpointVar : std::string(texts::kDefaultEndpoint);
  config.endpointSet = endpointVar.has_value();
  config.token = platform::Getenv("TALU_TOKEN").value_or("");
  config.controlPlane = &http::DefaultClient();
  config.mcp = &http::DefaultClient();
  config.outIsTerminal = isTerminal(1);
  config.errIsTerminal = isTerminal(2);
  config.canPrompt = canPrompt();

  const std::vector<std::string> args = platform::Arguments(argc, argv);
  // The process's exit takes back what the run built: taking a large command tree apart piece by
  // piece would only cost time. The state stays reachable, so leak checkers see no leak.
  static RunState* const state = new RunState;
  const Ending ending = run(*state, config, args, std::cout, std::cerr);
  // The one place a run stopped by the user ends the process, after everything it began is
  // finished: as the signal would have ended it, so that a shell sees 130 or 143.
  if (ending.signal != 0) platform::EndAsInterrupted(ending.signal);
  return ending.status;
}

}  // namespace zorv::app
