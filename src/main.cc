#ifdef ZORV_HAVE_APP
#include "zorv/run.h"
int main(int argc, char** argv) { return zorv::app::Main(argc, argv); }
#else
#include <cstdio>
int main() {
  std::fputs(
      "zorv dynamically discovers all MCP servers and tools registered in\n"
      "the Taluga and exposes them as CLI subcommands.\n",
      stdout);
  return 0;
}
#endif
