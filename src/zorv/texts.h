// zorv's fixed texts: the root command's help and the messages that do not come from the gateway
// or a server. They are here, in one place, so that a change to one is made once: the help that
// `zorv --help` prints with them is pinned by the golden file src/zorv/testdata/root_help.golden
// (texts_test.cc, which also checks that the manual page and the README name the same settings).
#pragma once

#include <string>
#include <string_view>

namespace zorv::app::texts {

inline constexpr std::string_view kRootName = "zorv";
inline constexpr std::string_view kRootShort = "Zorvex \u2014 invoke MCP tools from the Taluga";
inline constexpr std::string_view kRootLong =
    "zorv dynamically discovers all MCP servers and tools registered in\n"
    "the Taluga and exposes them as CLI subcommands.\n"
    "\n"
    "Each MCP server becomes a subcommand; each tool becomes a command under it.\n"
    "Tool arguments map to flags, with descriptions derived from the tool schema.\n"
    "\n"
    "Environment variables:\n"
    "  TALU_ENDPOINT   Gateway base URL (default: http://localhost:8090)\n"
    "  TALU_TOKEN      Bearer token for authentication";

// The gateway zorv asks when TALU_ENDPOINT is unset or empty.
inline constexpr std::string_view kDefaultEndpoint = "http://localhost:8090";
static_assert(kRootLong.find(kDefaultEndpoint) != std::string_view::npos, "the help names the default gateway");

// A server command's description when the gateway gives the server none; `quotedName` is the
// server's name as text::Quote writes it.
inline std::string serverWithoutDescription(std::string_view quotedName) {
  return "Tools provided by the " + std::string(quotedName) + " MCP server";
}

// After "error: could not reach gateway at ...", when the user did not name the gateway.
inline constexpr std::string_view kEndpointTip = "tip: set TALU_ENDPOINT to point to your Taluga\n";

// Added to the error of a tool that asks the user for input when zorv runs without a terminal.
inline constexpr std::string_view kAnswerAtTerminal = "; run zorv at a terminal to answer it";

// On standard error when Windows started zorv from the desktop, in a console of its own.
inline constexpr std::string_view kStartedFromDesktop =
    "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n";

}  // namespace zorv::app::texts
