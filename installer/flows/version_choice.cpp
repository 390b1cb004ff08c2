// The choice of a version from the releases of a row.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer_archives.h"
#include "installer_combined.h"
#include "installer_common.h"

namespace korvane::flows {
namespace {

// The release array is released with std::free on every path out of choose_version, including
// early failures.
struct FreeReleases {
  void operator()(i_release *r) const { std::free(r); }
};

// Finds the highest valid release, counting betas only when betas is true, after discarding the
// incoming version. For example, from 1.2.0, 1.3.0 (beta) and 1.2.5 it gives 1.2.5 without betas
// and 1.3.0 with them.
int latest(const i_release *rel, int n, bool betas, int version[3]) {
  version[0] = version[1] = version[2] = 0;
  for (int i = 0; i < n; ++i) {
    const int v[3] = {rel[i].major, rel[i].minor, rel[i].release};
    if (!valid_version(v) || (rel[i].is_beta && !betas)) continue;
    if (compare_versions(v, version) > 0) std::copy(v, v + 3, version);
  }
  // Reached when nothing passed the filter, such as a list of betas only with betas excluded,
  // because version then stays 0.0.0.
  if (!valid_version(version)) {
    return failed("No valid version found", 1);
  }
  return 1;
}

// Offers only valid releases strictly above version. offered keeps the release index of each line,
// so the module's answer maps back to the release array.
int choose(const i_release *rel, int n, int version[3]) {
  std::vector<int> offered;
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    const int v[3] = {rel[i].major, rel[i].minor, rel[i].release};
    if (!valid_version(v) || compare_versions(v, version) <= 0) continue;
    char text[255];
    // A line for a release that is not a beta ends with a trailing space, for example "1.2.0 ".
    std::snprintf(text, sizeof text, "%d.%d.%d %s", v[0], v[1], v[2],
                  rel[i].is_beta ? "(beta)" : "");
    offered.push_back(i);
    texts.emplace_back(text);
  }
  if (offered.empty()) {
    return failed("No upgrade appears to be available");
  }
  std::vector<const char *> list;
  for (const auto &t : texts) list.push_back(t.c_str());
  // A missing module or a missing select_version callback counts as cancelled (0), not as a
  // failure.
  if (!global_gui || !global_gui->select_version) return 0;
  const int answer = global_gui->select_version(list.data(), int(list.size()));
  if (answer == -1) return 0;
  // The answer comes from a module: an index that is not one of the
  // candidates is refused, never read.
  if (answer < 0 || answer >= int(offered.size())) {
    return failed("The chosen version is not one of those offered");
  }
  const i_release &picked = rel[offered[size_t(answer)]];
  version[0] = picked.major;
  version[1] = picked.minor;
  version[2] = picked.release;
  return 1;
}

}  // namespace

int choose_version(i_license_list *rows, int count, int row, int version[3]) {
  const Account a = account();
  char err[255] = "";
  int n = 0;
  std::unique_ptr<i_release, FreeReleases> releases(
      i_combined_getreleases(a.online, a.user, a.password, rows, count, row, &n, err, sizeof err));
  if (!releases) {
    return failed("Error getting license versions: " + reason_or_log(err));
  }
  const int mode = i_global()->latest;
  // A latest value of 1 takes the newest release that is not a beta, and 2 takes the newest
  // including betas. Any other value asks the user.
  if (mode == 1 || mode == 2) return latest(releases.get(), n, mode == 2, version);
  return choose(releases.get(), n, version);
}

}  // namespace korvane::flows

// The version is written back whatever the outcome. In latest mode a failure leaves 0.0.0 in all
// three outputs, because latest zeroes them first.
extern "C" int i_gui_getversion(i_license_list *rows, int count, int row, int *major, int *minor,
                                int *release) {
  if (!rows || row < 0 || row >= count || !major || !minor || !release) return -1;
  int version[3] = {*major, *minor, *release};
  const int answer = korvane::flows::choose_version(rows, count, row, version);
  *major = version[0];
  *minor = version[1];
  *release = version[2];
  return answer;
}
