#include "zorv/stdstreams.h"

#include "platform/platform.h"

namespace zorv::app {

void setUpStandardStreams() { platform::SetUpStandardStreams(); }

}  // namespace zorv::app
