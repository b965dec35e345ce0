#include "zorv/stdstreams.h"

// Descriptors and the null device are POSIX matters; on Windows the standard handles stay as given.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::app {
namespace {

bool IsDevNull(int fd) {
  struct stat got, null;
  return fstat(fd, &got) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(got.st_mode) && got.st_rdev == null.st_rdev;
}

// Runs in a child process: closes standard input and output, keeps standard error.
[[noreturn]] void CloseInputAndOutputThenFillThem() {
  struct stat err_before, err_after;
  fstat(2, &err_before);
  close(0);
  close(1);
  setUpStandardStreams();
  fstat(2, &err_after);
  // A file opened now must not take a standard descriptor's number.
  int next = open("/dev/null", O_RDONLY);
  bool ok = IsDevNull(0) && IsDevNull(1) && err_after.st_ino == err_before.st_ino &&
            err_after.st_dev == err_before.st_dev && next > 2;
  _exit(ok ? 0 : 1);
}

TEST(SetUpStandardStreams, FillsOnlyTheClosedOnesWithDevNull) {
  EXPECT_EXIT(CloseInputAndOutputThenFillThem(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorv::app

#endif  // _WIN32
