// Installing and removing a package's files against `cp -a` plus `rm -rf` of
// the same tree, in interleaved pairs: 10,000 small files, then 20 of 50 MB.
//   bench_package_files_pairs [ROUNDS]
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/paired.h"
#include "bench/package/package_tree.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer_package.h"

namespace fs = std::filesystem;

namespace {

void compare(const char *label, int rounds, int files, std::size_t size) {
  const bench::Tree t(files, size);
  char err[256];
  const std::string cp = "cp -a " + t.pkg + "/data " + t.dest + " && rm -rf " + t.dest;
  bench::paired(
      label, rounds, [&] { if (std::system(cp.c_str()) != 0) std::abort(); },
      [&] {
        if (!i_doinstall_files(t.doc, t.dest.c_str(), t.pkg.c_str(), t.tmp.c_str(), err, sizeof err)) std::abort();
        i_uninstall_files(t.doc, t.dest.c_str(), t.pkg.c_str(), t.tmp.c_str(), err, sizeof err);
        fs::remove_all(t.dest);
      },
      [&] { fs::remove_all(t.dest); });
}

}  // namespace

int quiet_status(const char *, int) { return 1; }

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  // As an unattended install runs: a module is loaded and the quiet level
  // hides the status bar (cp -a shows nothing either). QUIET=0 shows it.
  static i_gui_functions table{};
  table.update_statusbar = quiet_status;
  global_gui = &table;
  i_global()->quiet = std::getenv("QUIET") ? std::atoi(std::getenv("QUIET")) : 3;
  compare("10,000 files of 100 bytes, install+remove vs cp -a + rm -rf", rounds, 10000, 100);
  compare("20 files of 50 MB, install+remove vs cp -a + rm -rf", rounds, 20, 50u << 20);
  return 0;
}
