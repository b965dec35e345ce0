// Splits the input at NUL bytes into command-line words and runs a small command tree on them:
// lookup, flag parsing, help rendering and error printing must never crash.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"

using zorv::cli::Command;
using zorv::cli::FlagKind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (args.size() > 64) return 0;

  auto ok = [](Command&, const std::vector<std::string>&) { return zorv::Status::Ok(); };
  auto show = [](Command& self, const std::vector<std::string>&) {
    self.PrintHelp();
    return zorv::Status::Ok();
  };
  Command root("zorv", "short", "long");
  Command& files = root.AddCommand(std::make_unique<Command>("files", "File tools.", "", show));
  Command& read = files.AddCommand(std::make_unique<Command>("read", "Read.", "Read a `file`.", ok));
  (void)read.flags().Add(FlagKind::kString, "path", "Path of the `file`\nsecond line");
  (void)read.flags().Add(FlagKind::kBool, "verbose", "v");
  (void)read.flags().Add(FlagKind::kInt64, "count", "c");
  (void)read.flags().Add(FlagKind::kFloat64, "ratio", "r");
  (void)read.flags().Add(FlagKind::kStringList, "tags", "t");
  // And one flag of every kind in the table, so that a new kind is fuzzed from its first day.
  for (std::size_t i = 0; i < zorv::cli::FlagKinds::kSize; ++i) {
    (void)read.flags().Add(static_cast<FlagKind>(i), "kind-" + std::to_string(i), "k");
  }
  root.AddCommand(std::make_unique<Command>("help", "A server named help.", "", show));

  std::ostringstream out, err;
  (void)zorv::cli::Execute(root, args, out, err);
  (void)read.flags().Get<zorv::cli::StringListKind>("tags");
  return 0;
}
