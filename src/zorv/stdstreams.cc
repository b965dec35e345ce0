#include "zorv/stdstreams.h"

#include "platform/platform.h"

namespace zorv::app {

void setUpStandardStreams() { platform::SetUpStandardStreams(); }

bool isTerminal(int fd) { return platform::IsTerminal(fd); }

}  // namespace zorv::app
