// What a run does between the tools/list answer and the tool call, for listings at the edge of
// what servers send: the answer's text read, every input schema checked (and the one used
// decoded), the command tree built and the command line run (help, or a call handed to a stub).
// Two sizes of each shape; linear work shows as time per item that stays put when the size
// doubles.
//
//   one tool, all properties required:     50,000 and 100,000 properties
//   many tools, three properties each:     5,000 and 10,000 tools
//   many tools, twenty properties each:    5,000 and 10,000 tools (help only)
//   the control plane's listing of such a server, read with and without its tools
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "cli/command.h"
#include "json/reader.h"
#include "zorv/commands.h"
#include "zorv/discovery.h"
#include "zorv/gateway.h"

namespace {

// A tools/list result: `tools` tools named m_tool_<i>, each with `props` properties p<j> of
// mixed types, of which every `requiredEvery`-th is required.
std::string listing(int tools, int props, int requiredEvery) {
  static const char* types[] = {"string", "integer", "number", "boolean", "array"};
  std::string out = R"({"tools":[)";
  for (int i = 0; i < tools; ++i) {
    if (i > 0) out += ',';
    out += R"({"name":"m_tool_)" + std::to_string(i) + R"(","description":"Tool )" + std::to_string(i) +
           R"(.","inputSchema":{"type":"object","properties":{)";
    std::string required;
    for (int j = 0; j < props; ++j) {
      std::string name = "p";  // built in two steps: GCC 12 at -O3 warns wrongly about "p" + ...
      name += std::to_string(j);
      if (j > 0) out += ',';
      out += '"' + name + R"(":{"type":")" + types[j % 5] + R"(","description":"Property )" + name + R"(."})";
      if (j % requiredEvery == 0) required += (required.empty() ? "\"" : ",\"") + name + '"';
    }
    out += R"(},"required":[)" + required + "]}}";
  }
  return out + "]}";
}

// The work of one run after the listing arrived: read the tools (every schema checked, decoded
// when its tool is first used), build, execute `args`.
bool run(const std::string& text, const std::vector<std::string>& args) {
  auto doc = zorv::json::Parse(text);
  if (!doc.ok()) return false;
  zorv::mcp::ListToolsResult page;
  page.document = std::make_shared<const zorv::json::Document>(std::move(doc).value());
  for (zorv::json::Value t : page.document->root().Find("tools")->elements()) {
    page.tools.push_back({std::string(t.Find("name")->as_string()), std::string(t.Find("description")->as_string()),
                          *t.Find("inputSchema")});
  }
  auto tools = zorv::app::toolsOfPage(std::move(page));
  if (!tools.ok()) return false;
  zorv::cli::Command root("zorv");
  auto call = [](const std::string&, const std::string&, const zorv::app::ArgumentMap& a, std::ostream& out) {
    out << a.size() << "\n";
    return zorv::Status::Ok();
  };
  zorv::app::addServerCommand(root, {"m", "", ""}, std::move(tools).value(), "http://localhost:8090", call);
  std::ostringstream out, err;
  auto status = zorv::cli::Execute(root, args, out, err);
  benchmark::DoNotOptimize(out.str().size() + err.str().size());
  return status.ok();
}

void report(benchmark::State& state, std::int64_t items) {
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}

// `zorv m 0 --help` for one tool whose properties are all required.
void BM_AllRequiredHelp(benchmark::State& state) {
  const int props = static_cast<int>(state.range(0));
  const std::string text = listing(1, props, 1);
  for (auto _ : state) benchmark::DoNotOptimize(run(text, {"m", "0", "--help"}));
  report(state, props);
}
BENCHMARK(BM_AllRequiredHelp)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// `zorv m 0 --p0=1 --p1=1 ...`: every required flag given, the call handed to a stub.
void BM_AllRequiredCall(benchmark::State& state) {
  const int props = static_cast<int>(state.range(0));
  const std::string text = listing(1, props, 1);
  std::vector<std::string> args = {"m", "0"};
  for (int j = 0; j < props; ++j) args.push_back("--p" + std::to_string(j) + "=1");
  for (auto _ : state) {
    if (!run(text, args)) state.SkipWithError("the call failed");
  }
  report(state, props);
}
BENCHMARK(BM_AllRequiredCall)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// `zorv m --help` for a server with many tools, then a call of its last tool.
void BM_ManyToolsHelp(benchmark::State& state) {
  const int tools = static_cast<int>(state.range(0));
  const std::string text = listing(tools, 3, 2);
  for (auto _ : state) benchmark::DoNotOptimize(run(text, {"m", "--help"}));
  report(state, tools);
}
BENCHMARK(BM_ManyToolsHelp)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ManyLargeToolsHelp(benchmark::State& state) {
  const int tools = static_cast<int>(state.range(0));
  const std::string text = listing(tools, 20, 4);
  for (auto _ : state) benchmark::DoNotOptimize(run(text, {"m", "--help"}));
  report(state, tools);
}
BENCHMARK(BM_ManyLargeToolsHelp)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ManyToolsCall(benchmark::State& state) {
  const int tools = static_cast<int>(state.range(0));
  const std::string text = listing(tools, 3, 2);
  const std::vector<std::string> args = {"m", std::to_string(tools - 1), "--p0=a", "--p2=1.5"};
  for (auto _ : state) {
    if (!run(text, args)) state.SkipWithError("the call failed");
  }
  report(state, tools);
}
BENCHMARK(BM_ManyToolsCall)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The control plane's listing of one server with `tools` tools (schemas of twenty properties, as
// text): read without the tools, as a run reads it, and whole, as the message's parsing reads it.
std::string controlPlaneListing(int tools) {
  quorlin::api::vyn::v1alpha1::ListMCPServersResponse r;
  auto* s = r.add_mcp_servers();
  s->set_name("m");
  s->set_enabled(true);
  const std::string text = listing(1, 20, 4);
  for (int i = 0; i < tools; ++i) {
    auto* t = s->add_tools();
    t->set_name("m_tool_" + std::to_string(i));
    t->set_description("Tool " + std::to_string(i) + ".");
    t->set_input_schema(text);
  }
  return r.SerializeAsString();
}

void BM_ListingWithoutTools(benchmark::State& state) {
  const std::string body = controlPlaneListing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    quorlin::api::vyn::v1alpha1::ListMCPServersResponse r;
    if (!zorv::app::parseListingWithoutTools(body, &r)) state.SkipWithError("the listing did not parse");
  }
  report(state, state.range(0));
}
BENCHMARK(BM_ListingWithoutTools)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ListingWhole(benchmark::State& state) {
  const std::string body = controlPlaneListing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    quorlin::api::vyn::v1alpha1::ListMCPServersResponse r;
    if (!r.ParseFromString(body)) state.SkipWithError("the listing did not parse");
  }
  report(state, state.range(0));
}
BENCHMARK(BM_ListingWhole)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
