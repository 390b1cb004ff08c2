// Parse and write speed of the XML tree on an installer.xml-sized document
// with 1,000 installed products, next to pugixml parsing the same text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "bench/xml/bench_document.h"
#include "mxml.h"

namespace {

// Built once on first use and shared by every benchmark, so generating it stays out of all
// timings.
const std::string &document() {
  static const std::string text = bench::installer_document();
  return text;
}

// Processed bytes are iterations times the document length, so the reported rate is document bytes
// per second; doc_bytes records the size itself.
void set_bytes(benchmark::State &state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document().size()));
  state.counters["doc_bytes"] = static_cast<double>(document().size());
}

void BM_MXML_parse(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  for (auto _ : state) {
    MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
    // A parse error stops the benchmark with the parser's message, and the loop ends so no null
    // tree is freed.
    if (base == nullptr) {
      state.SkipWithError(err);
      break;
    }
    benchmark::DoNotOptimize(base);
    state.PauseTiming();  // freeing is MXML_free_node's work, measured below
    MXML_free_node(base, err, sizeof err);
    state.ResumeTiming();
  }
  set_bytes(state);
}

// Parse and free together: the whole cost of reading a document once.
void BM_MXML_parse_and_free(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  for (auto _ : state) {
    MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
    // Here freeing sits inside the timing, unlike BM_MXML_parse, so the difference between the two
    // is the cost of MXML_free_node.
    benchmark::DoNotOptimize(base);
    MXML_free_node(base, err, sizeof err);
  }
  set_bytes(state);
}

void BM_MXML_output(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  // Parsed once outside the loop, so only writing is timed; the tree is freed after the loop.
  MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
  for (auto _ : state) {
    uint32_t len = 0;
    char *out = MXML_output(&len, base, err, sizeof err);
    // The output must be exactly as long as the input, a check that the writer keeps the
    // generator's whitespace and layout; only the length is compared, not the bytes.
    if (out == nullptr || len != text.size()) {
      state.SkipWithError("writer did not reproduce the document");
      std::free(out);
      break;
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  MXML_free_node(base, err, sizeof err);
  set_bytes(state);
}

void BM_pugixml_load_buffer(benchmark::State &state) {
  const std::string &text = document();
  for (auto _ : state) {
    // Declared inside the loop, so its destructor frees the tree within the timing each iteration;
    // default options drop whitespace-only text, which MXML keeps.
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) {
      state.SkipWithError(result.description());
      break;
    }
    benchmark::DoNotOptimize(doc);
  }
  set_bytes(state);
}

// Parse, find every Package and free: what each engine access does first.
void BM_MXML_parse_and_query(benchmark::State &state) {
  const std::string &text = document();
  char err[256] = "";
  for (auto _ : state) {
    MXML_NODE *base = MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err);
    int count = 0;
    // The path matches each Package under the root; the generator writes 1,000, so any other count
    // marks the run failed. The returned array is freed here, the nodes with the tree.
    MXML_NODE **found = MXML_node_scan_matches(base, "Installer:Package", &count);
    if (count != 1000) state.SkipWithError("wrong number of packages");
    std::free(found);
    MXML_free_node(base, err, sizeof err);
  }
  set_bytes(state);
}

}  // namespace

// Registration order is the report's order; every result is shown in milliseconds.
BENCHMARK(BM_MXML_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MXML_parse_and_free)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MXML_output)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pugixml_load_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MXML_parse_and_query)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
