#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "base/phases.h"
#include "zorv/run.h"

#if defined(ZORV_PHASES)
// Runs before every other static initialiser: the CPU time so far is the loader's.
__attribute__((constructor(101))) static void NoteLoaderDone() { ZORV_PHASE("loader"); }
#endif

int main(int argc, char** argv) {
  try {
    ZORV_PHASE("static initialisation");
#if defined(ZORV_PHASES)
    const int status = zorv::app::Main(argc, argv);
    ZORV_PHASE("end of main");
    zorv::phases::Write();
    return status;
#else
    return zorv::app::Main(argc, argv);
#endif
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // The last resort for an allocation failure that no layer turned into an error of its own: the
  // error line and status 1, and output still buffered is dropped rather than shown half-written.
  std::fputs("error: out of memory\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}
