// Pretty-prints a file the way zorv shows a tool's text result, for whole-process comparisons.
// Usage: json_pretty [--string] FILE   (--string builds the whole output text before writing it)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/printer.h"

namespace {

void WriteAll(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(1, s.data(), s.size());
    if (n <= 0) std::exit(1);
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool whole = argc > 2 && std::strcmp(argv[1], "--string") == 0;
  const char* path = argv[argc - 1];
  if (argc < 2) {
    std::fprintf(stderr, "usage: json_pretty [--string] FILE\n");
    return 2;
  }
  // Mapped, not copied: zorv holds a tool's text in memory already, so reading the file is not
  // part of what is measured (jq pays for its read, a small part of its time).
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  auto size = static_cast<std::size_t>(st.st_size);
  void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  if (map == MAP_FAILED) {
    std::fprintf(stderr, "cannot map %s\n", path);
    return 1;
  }
  std::string_view text(static_cast<const char*>(map), size);
  const std::optional<zorv::json::IndentedText> indented = zorv::json::IndentedText::Check(text);
  if (!indented) {
    WriteAll(text);
  } else if (whole) {
    std::string out;
    out.reserve(2 * text.size() + 64);
    indented->Write([&out](std::string_view piece) { out += piece; });
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else {
    indented->Write([](std::string_view piece) { WriteAll(piece); });
  }
  std::fputc('\n', stdout);
  return 0;
}
