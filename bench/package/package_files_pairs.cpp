// Installing and removing a package's files against `cp -a` plus `rm -rf` of
// the same tree, in interleaved pairs: 10,000 small files, then 20 of 50 MB.
//   bench_package_files_pairs [ROUNDS]
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/paired.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer_package.h"

namespace fs = std::filesystem;

namespace {

void compare(const char *label, int rounds, int files, std::size_t size) {
  const char *base = std::getenv("TMPDIR");
  const std::string root = std::string(base && *base ? base : "/tmp") + "/korvane-bench-pairs";
  fs::remove_all(root);
  const std::string pkg = root + "/pkg", dest = root + "/dest", tmp = root + "/tmp";
  fs::create_directories(pkg + "/data");
  fs::create_directories(tmp);
  setenv("TEMP", tmp.c_str(), 1);  // the debug log stays inside the bench's folder
  const std::string body(size, 'x');
  for (int i = 0; i < files; ++i) std::ofstream(pkg + "/data/f" + std::to_string(i), std::ios::binary) << body;
  std::ofstream(pkg + "/package.xml")
      << "<InstallPackage><Files><DefaultOwner>" << getpwuid(geteuid())->pw_name
      << "</DefaultOwner><DefaultFilePerms>644</DefaultFilePerms><File><Name>data/*</Name>"
         "<DefaultInstallPath>$install_path$/data</DefaultInstallPath></File></Files></InstallPackage>";
  char err[256];
  MXML_NODE *doc = i_install_read_pkgxml(pkg.c_str(), err, sizeof err);
  const std::string cp = "cp -a " + pkg + "/data " + dest + " && rm -rf " + dest;
  bench::paired(
      label, rounds, [&] { if (std::system(cp.c_str()) != 0) std::abort(); },
      [&] {
        if (!i_doinstall_files(doc, dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err)) std::abort();
        i_uninstall_files(doc, dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err);
        fs::remove_all(dest);
      },
      [&] { fs::remove_all(dest); });
  MXML_free_node(doc, err, sizeof err);
  fs::remove_all(root);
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
