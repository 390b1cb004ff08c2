// Installing and removing a package's files against `cp -a` of the same tree
// in the same run: 10,000 small files, and 20 files of 50 MB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/package/package_tree.h"
#include "installer_package.h"

namespace fs = std::filesystem;

namespace {

// Install and removal are timed together in each iteration; a failed install marks the benchmark
// with the engine's message, but the removal still runs.
void engine(benchmark::State &state, int files, std::size_t size) {
  bench::Tree t(files, size);
  char err[256];
  for (auto _ : state) {
    if (!i_doinstall_files(t.doc, t.dest.c_str(), t.pkg.c_str(), t.tmp.c_str(), err, sizeof err))
      state.SkipWithError(err);
    i_uninstall_files(t.doc, t.dest.c_str(), t.pkg.c_str(), t.tmp.c_str(), err, sizeof err);
  }
}

// The reference: the same copy and removal through the shell, two std::system calls per iteration.
void cp_a(benchmark::State &state, int files, std::size_t size) {
  bench::Tree t(files, size);
  std::string copy = "cp -a " + t.pkg + "/data " + t.dest;
  std::string remove = "rm -rf " + t.dest;
  for (auto _ : state) {
    if (std::system(copy.c_str()) != 0) state.SkipWithError("cp failed");
    if (std::system(remove.c_str()) != 0) state.SkipWithError("rm failed");
  }
}

}  // namespace

// Fixed iteration counts, 3 for small files and 2 for large ones, keep the runs short; 50u << 20
// is 52,428,800 bytes per file.
BENCHMARK_CAPTURE(engine, small_files, 10000, 100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cp_a, small_files, 10000, 100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(engine, large_files, 20, 50u << 20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(cp_a, large_files, 20, 50u << 20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
