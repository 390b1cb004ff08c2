// Installing and removing a package's files against `cp -a` of the same tree
// in the same run: 10,000 small files, and 20 files of 50 MB.
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer_package.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
  std::string root, pkg, dest, tmp;
  MXML_NODE *doc = nullptr;
  Tree(int files, std::size_t size) {
    root = (fs::temp_directory_path() / ("korvane-bench-" + std::to_string(files))).string();
    fs::remove_all(root);
    pkg = root + "/pkg";
    dest = root + "/dest";
    tmp = root + "/tmp";
    fs::create_directories(pkg + "/data");
    fs::create_directories(tmp);
    std::string body(size, 'x');
    for (int i = 0; i < files; ++i) std::ofstream(pkg + "/data/f" + std::to_string(i), std::ios::binary) << body;
    std::ofstream(pkg + "/package.xml")
        << "<InstallPackage><Files><DefaultOwner>" << getpwuid(geteuid())->pw_name
        << "</DefaultOwner><DefaultFilePerms>644</DefaultFilePerms><File><Name>data/*</Name>"
           "<DefaultInstallPath>$install_path$/data</DefaultInstallPath></File></Files></InstallPackage>";
    char err[256];
    doc = i_install_read_pkgxml(pkg.c_str(), err, sizeof err);
  }
  ~Tree() {
    char err[64];
    MXML_free_node(doc, err, sizeof err);
    fs::remove_all(root);
  }
};

void engine(benchmark::State &state, int files, std::size_t size) {
  Tree t(files, size);
  char err[256];
  for (auto _ : state) {
    if (!i_doinstall_files(t.doc, t.dest.c_str(), t.pkg.c_str(), t.tmp.c_str(), err, sizeof err))
      state.SkipWithError(err);
    i_uninstall_files(t.doc, t.dest.c_str(), t.pkg.c_str(), t.tmp.c_str(), err, sizeof err);
  }
}

void cp_a(benchmark::State &state, int files, std::size_t size) {
  Tree t(files, size);
  std::string copy = "cp -a " + t.pkg + "/data " + t.dest;
  std::string remove = "rm -rf " + t.dest;
  for (auto _ : state) {
    if (std::system(copy.c_str()) != 0) state.SkipWithError("cp failed");
    if (std::system(remove.c_str()) != 0) state.SkipWithError("rm failed");
  }
}

}  // namespace

BENCHMARK_CAPTURE(engine, small_files, 10000, 100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(cp_a, small_files, 10000, 100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(engine, large_files, 20, 50u << 20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(cp_a, large_files, 20, 50u << 20)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
