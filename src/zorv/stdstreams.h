// Standard input, output and error as zorv relies on them.
#pragma once

namespace zorv::app {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as Go-built tools do at
// start-up. Without it, the first socket or file the run opens would take the free number, and
// help or a tool's result meant for a closed standard output would be written into a connection.
// Does nothing on systems without such descriptors.
void openClosedStandardStreams();

// Whether descriptor `fd` (1 for standard output, 2 for standard error) is a terminal.
bool isTerminal(int fd);

}  // namespace zorv::app
