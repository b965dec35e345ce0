// zorv's driver: reads the environment, lists the gateway's servers, builds the command tree
// and runs it.
#pragma once

namespace zorv::app {

// The whole program; returns the process exit status.
int Main(int argc, char** argv);

}  // namespace zorv::app
