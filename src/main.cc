#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "zorv/run.h"

int main(int argc, char** argv) {
  try {
    return zorv::app::Main(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // The last resort for an allocation failure that no layer turned into an error of its own: the
  // error line and status 1, and output still buffered is dropped rather than shown half-written.
  std::fputs("error: out of memory\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}
