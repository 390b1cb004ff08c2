// The product-list step (offline file, installer.xml, cross-reference, sort,
// the installer and initial-package checks, the list shown) at 1,000 and
// 10,000 rows, every row installed. Usage: bench_product_list [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_site.h"
#include "i_actions.h"

namespace {

// Builds a site with `rows` licenses and as many installed packages, times the list step `runs`
// times and returns the median in seconds.
double step_seconds(int rows, int runs) {
  BenchSite site("list-" + std::to_string(rows));
  std::string licenses, packages;
  for (int i = 1; i <= rows; ++i) {
    const std::string id = std::to_string(i), name = "product" + id;
    // Every seventh row (i = 7, 14, ...) gets another opsys, yet the check below still expects
    // every row shown.
    const char *opsys = i % 7 ? "MacOSX-ppc" : "Linux-x86";
    // Each product depends on product(i/2+1): product10 on product6, and product1 on itself.
    licenses += "<License><id>" + id + "</id><group_id>" + std::to_string(i % 13) +
                "</group_id><product>" + name + "</product><opsys>" + opsys +
                "</opsys><max_release_version>1.0.1</max_release_version><install_dep>product" +
                std::to_string(i / 2 + 1) + "</install_dep></License>";
    // Each license has a Package with the same id, so every row counts as installed.
    packages += "<Package><license_id>" + id + "</license_id><product>" + name +
                "</product><compname>box</compname><VersionMajor>1</VersionMajor><VersionMinor>0"
                "</VersionMinor><VersionRelease>0</VersionRelease><InstallPath>/opt/" + name +
                "</InstallPath><RadivName>" + name + ".marc</RadivName></Package>";
  }
  write_text(site.offline() + "/offline_licenses.xml", "<LicenseList>" + licenses + "</LicenseList>");
  site.write_installer_xml(packages);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    // Set again before each run, so every timed call starts from the same step value whatever the
    // previous call left.
    i_gui_currentstep = 4;
    const auto start = std::chrono::steady_clock::now();
    // A run fails if the step reports failure or shows a count other than `rows`; the bench then
    // exits instead of timing partial work.
    if (!i_gui_licenselist(1) || global_num_licenses != rows) {
      std::fprintf(stderr, "list step failed at %d rows (%d shown)\n", rows, global_num_licenses);
      std::exit(1);
    }
    times.push_back(seconds_since(start));
  }
  // With runs = 3 the index is 1, the middle value; with an even count it takes the upper of the
  // two middles.
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const double small = step_seconds(1000, runs);
  std::printf("product-list step, 1,000 rows: %.3f s (median of %d)\n", small, runs);
  const double large = step_seconds(10000, runs);
  std::printf("product-list step, 10,000 rows: %.3f s (median of %d)\n", large, runs);
  std::printf("ratio 10,000 / 1,000: %.1f\n", large / small);
  return 0;
}
