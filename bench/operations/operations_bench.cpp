// Install and then uninstall a product from an offline directory through the
// combined operations, against `tar -xjf` of the same tree plus `cp -a` and
// `rm -rf` of it, in interleaved pairs: 10,000 small files, and 20 files of
// 50 MB. Usage: bench_operations [small-pairs [large-pairs]]   (needs tar,
// bzip2, cp, rm); a case with 0 pairs is skipped.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/paired.h"
#include "bench_site.h"
#include "i_globals.h"
#include "installer_archives.h"
#include "installer_combined.h"
#include "installer_licenses.h"
#include "radiv.h"

namespace fs = std::filesystem;

namespace {

// Writes the package tree, its radiv archive (with the sum file) into the
// offline directory and the same tree as a .tar.bz2 beside it.
void build_product(const BenchSite &site, int files, std::size_t size) {
  const std::string stage = site.root + "/stage";
  const std::string pkg = stage + "/pkg";
  fs::create_directories(pkg + "/data");
  std::string body(size, 'x');
  for (std::size_t i = 0; i < size; i += 61) body[i] = char('a' + (i / 61) % 26);
  for (int i = 0; i < files; ++i)
    std::ofstream(pkg + "/data/f" + std::to_string(i), std::ios::binary) << body;
  write_text(pkg + "/package.xml",
             "<InstallPackage><product>bench</product><ver_major>1</ver_major><ver_minor>0</ver_minor>"
             "<ver_release>0</ver_release><DefaultInstallPath>" + site.root +
             "/opt/bench</DefaultInstallPath><Files><DefaultOwner>" +
             getpwuid(geteuid())->pw_name +
             "</DefaultOwner><DefaultFilePerms>644</DefaultFilePerms><File><Name>data</Name>"
             "<DefaultInstallPath>$install_path$</DefaultInstallPath><Type>Dir</Type></File>"
             "<File><Name>data/*</Name><DefaultInstallPath>$install_path$/data</DefaultInstallPath>"
             "</File></Files></InstallPackage>");
  const std::string archive = site.offline() + "/bench-1.0.0.marc";
  const std::string cwd = fs::current_path();
  fs::current_path(stage);
  char err[256] = "";
  char name[] = "pkg";
  char *list[] = {name, nullptr};
  if (!radiv_create_archive(archive.c_str(), 1, list, 0, nullptr, err, sizeof err)) {
    std::fprintf(stderr, "archive: %s\n", err);
    std::exit(1);
  }
  fs::current_path(cwd);
  i_create_md5sum(archive.c_str(), (archive + ".md5").c_str());
  run("tar -cjf " + site.root + "/ref.tar.bz2 -C " + stage + " pkg");
  fs::remove_all(pkg);
  write_text(site.offline() + "/offline_licenses.xml",
             "<LicenseList><License><id>1</id><product>bench</product><compname>box</compname>"
             "<opsys>MacOSX-ppc</opsys><max_release_version>1.0.0</max_release_version><files>"
             "<file version=\"1.0.0\">bench-1.0.0.marc</file></files></License></LicenseList>");
}

void ours(const BenchSite &site) {
  char err[256] = "";
  for (int step = 0; step < 2; ++step) {
    int count = 0;
    i_license_list *rows = i_combined_getlicenses(0, nullptr, nullptr, site.offline().c_str(),
                                                  &count, err, sizeof err);
    const int ok = rows && (step == 0 ? i_combined_install_package(0, nullptr, nullptr,
                                                                    site.offline().c_str(), rows, 0,
                                                                    1, 0, 0, 1, err, sizeof err)
                                      : i_combined_uninstall_package(0, nullptr, nullptr,
                                                                      site.offline().c_str(), rows,
                                                                      0, err, sizeof err));
    i_retrieve_licenses_free(rows, count);
    if (!ok) {
      std::fprintf(stderr, "%s failed: %s\n", step ? "uninstall" : "install", err);
      std::exit(1);
    }
  }
}

void reference(const BenchSite &site) {
  const std::string x = site.root + "/ref-x", dest = site.root + "/ref-dest";
  run("mkdir -p " + x + " && tar -xjf " + site.root + "/ref.tar.bz2 -C " + x + " && cp -a " + x +
      "/pkg/data " + dest + " && rm -rf " + dest + " " + x);
}

// Both sides work in the same folder and start with the same caches: the
// order swaps every pair.
void compare(const std::string &what, int files, std::size_t size, int pairs) {
  if (pairs <= 0) return;
  BenchSite site("ops-" + std::to_string(files));
  build_product(site, files, size);
  bench::paired(what.c_str(), pairs, [&] { reference(site); }, [&] { ours(site); });
}

}  // namespace

int main(int argc, char **argv) {
  const int small_pairs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int large_pairs = argc > 2 ? std::atoi(argv[2]) : 3;
  compare("10000 files of 100 bytes", 10000, 100, small_pairs);
  compare("20 files of 50 MB", 20, 50u << 20, large_pairs);
  return 0;
}
