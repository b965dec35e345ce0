// Linked into test programs built for Windows: standard streams in binary mode from the start,
// so that what GoogleTest prints (the test list CTest reads among it) has no \r before each \n.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool kBinary = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace
