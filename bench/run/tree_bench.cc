// Building the command tree for a large catalogue: one server with 5,000 tools of 20 properties
// each, the work a run does before it parses the first flag. Reports the time per build and the
// process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <sstream>

#include "cli/command.h"
#include "zorv/commands.h"

namespace {

std::vector<zorv::app::mcpTool> catalogue(int tools, int props) {
  static const char* types[] = {"string", "integer", "number", "boolean", "array", "object"};
  std::vector<zorv::app::mcpTool> out;
  out.reserve(tools);
  for (int i = 0; i < tools; ++i) {
    zorv::app::mcpTool t;
    t.Name = "big_create_thing_" + std::to_string(i);
    t.Description = "Create thing number " + std::to_string(i) + ".\nIt has a longer description too.";
    t.InputSchema.Type = "object";
    for (int j = 0; j < props; ++j) {
      std::string name = "property" + std::to_string(j) + "Name";
      t.InputSchema.Properties[name] =
          zorv::app::schemaProp{types[j % 6], "The " + name + " of the thing", nullptr, {}};
      if (j % 4 == 0) t.InputSchema.Required.push_back(name);
    }
    out.push_back(std::move(t));
  }
  return out;
}

void BM_BuildTree(benchmark::State& state) {
  const auto tools = catalogue(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    auto listed = tools;  // what the tool listing hands over in a run
    auto root = std::make_unique<zorv::cli::Command>("zorv");
    state.ResumeTiming();
    zorv::app::addServerCommand(*root, {"big", "A big server.", ""}, std::move(listed), "http://localhost:8090",
                                nullptr);
    benchmark::DoNotOptimize(root->children().size());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BuildTree)->Args({5000, 20})->Args({50, 20})->Unit(benchmark::kMillisecond);

// Building and then showing one tool's help, as `zorv big 4999 --help` does after the listing.
void BM_BuildAndRunToolHelp(benchmark::State& state) {
  const auto tools = catalogue(5000, 20);
  for (auto _ : state) {
    state.PauseTiming();
    auto listed = tools;
    zorv::cli::Command root("zorv");
    state.ResumeTiming();
    zorv::app::addServerCommand(root, {"big", "A big server.", ""}, std::move(listed), "http://localhost:8090",
                                nullptr);
    std::ostringstream out, err;
    auto s = zorv::cli::Execute(root, {"big", "4999", "--help"}, out, err);
    benchmark::DoNotOptimize(s.ok());
  }
}
BENCHMARK(BM_BuildAndRunToolHelp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
