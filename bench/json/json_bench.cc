// Throughput of the reader and the writer on a generated document shaped like a tool result
// (gen.py). Set ZORV_BENCH_JSON to a file to use it instead of the built-in document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "json/printer.h"
#include "json/reader.h"
#include "json/testing/values.h"

namespace {

const std::string& Text() {
  static const std::string text = [] {
    if (const char* path = std::getenv("ZORV_BENCH_JSON")) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
    // About 8 MB of records.
    std::mt19937_64 rng(1);
    std::string s = "{\"items\":[";
    for (int i = 0; s.size() < 8 << 20; ++i) {
      if (i) s += ',';
      s += "{\"id\":" + std::to_string(i) + ",\"name\":\"caf\\u00e9 <" + std::to_string(rng() % 1000) +
           ">\",\"description\":\"alpha beta gamma delta epsilon zeta\\nsecond line\",\"score\":" +
           std::to_string((rng() % 1000000) / 7.0) + ",\"active\":" + (rng() % 2 ? "true" : "false") +
           ",\"parent\":null,\"tags\":[\"a\",\"b\",\"c\"],\"meta\":{\"rev\":" + std::to_string(rng() % 100) + "}}";
    }
    return s + "]}";
  }();
  return text;
}

void BM_Read(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    auto doc = zorv::json::ParseView(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

// A Document written compact, as a result's structured content is before it is shown.
void BM_WriteCompact(benchmark::State& state) {
  const std::string& text = Text();
  auto doc = zorv::json::ParseView(text);
  for (auto _ : state) {
    auto out = zorv::json::testing::Write(doc->root());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

// How zorv shows a text result: checked, then written from the checked text.
void BM_Show(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    std::size_t n = 0;
    zorv::json::IndentedText::Check(text)->Write([&](std::string_view piece) { n += piece.size(); });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond);

// The two halves of BM_Show on their own: the check, then writing from the checked text.
void BM_IndentedCheck(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    auto checked = zorv::json::IndentedText::Check(text);
    benchmark::DoNotOptimize(checked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IndentedCheck)->Unit(benchmark::kMillisecond);

void BM_IndentedWrite(benchmark::State& state) {
  const std::string& text = Text();
  auto checked = zorv::json::IndentedText::Check(text);
  for (auto _ : state) {
    std::size_t n = 0;
    checked->Write([&](std::string_view piece) { n += piece.size(); });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IndentedWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
