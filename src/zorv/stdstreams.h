// Standard input, output and error as zorv relies on them.
#pragma once

namespace zorv::app {

// Prepares the standard streams before anything is read or written (platform::SetUpStandardStreams):
// each of descriptors 0, 1 and 2 that is closed is opened on the null device, as Go-built tools
// do at start-up, so that no socket or file the run opens takes its number and help or a tool's
// result meant for a closed standard output is never written into a connection; on Windows the
// streams also carry bytes unchanged, and text for a console reaches it as UTF-16.
void setUpStandardStreams();

// Whether descriptor `fd` (1 for standard output, 2 for standard error) is a terminal.
bool isTerminal(int fd);

}  // namespace zorv::app
