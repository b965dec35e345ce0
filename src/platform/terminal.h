// What a question asked at a terminal needs from the system: a line the person types, read so that
// Ctrl-C cuts the wait short, and a way to hand a web address to the desktop's browser. Lines are
// read in the terminal's ordinary mode (the terminal echoes and edits them), so nothing about the
// terminal ever needs restoring.
#pragma once

#include <string>
#include <vector>

namespace zorv::platform {

enum class LineRead {
  kLine,         // `line` holds the line, without its line end (\n or \r\n)
  kEnd,          // end of input before a line end; `line` holds what came before it
  kInterrupted,  // a request to stop (base/interrupt.h) was recorded while waiting
};

// Reads one line from standard input. Returns kInterrupted as soon as a request to stop is
// recorded (interrupts caught with CatchInterrupts), and does not wait for the line to finish.
LineRead ReadInputLine(std::string& line);

// How this system hands a URL to the browser.
enum class Desktop {
  kFreedesktop,  // xdg-open, when a graphical session (DISPLAY, WAYLAND_DISPLAY) is there
  kMac,          // open
  kWindows,      // the shell's association for the URL's scheme
};
Desktop ThisDesktop();

// Whether `program` (a name without "/") is an executable file in one of PATH's directories.
bool OnPath(const std::string& program);

// Starts argv[0], looked up on PATH, with `argv`, directly and never through a shell: the
// arguments reach the program as they are. Its standard streams are the null device, so that it
// neither reads the person's answers nor writes over the prompts; zorv does not wait for it.
// False when it could not be started. On Windows: false, nothing started (see OpenByAssociation).
bool StartProgram(const std::vector<std::string>& argv);

// Windows: opens `url` with the program the shell associates with its scheme (ShellExecute's
// "open", as `start` does, without a command interpreter). False elsewhere, nothing started.
bool OpenByAssociation(const std::string& url);

}  // namespace zorv::platform
