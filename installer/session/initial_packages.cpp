// The first installation of every product of a fresh machine.
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "i_actions.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "platform/installer_product.h"

using korvane::flows::compare_versions;
using korvane::is_installer_product;
using korvane::flows::valid_version;

namespace {

// The result is true only when the list is non-empty, every installed row is the installer itself,
// every row is for this platform, no product appears twice (compared without case) and at least
// one row is not installed. For example, an installed installer plus one uninstalled product gives
// true; if that product were installed too, nothing would be missing and the result is false.
bool conditions_met(const i_license_list *rows, int count) {
  if (!rows || count < 1) return false;
  bool any_missing = false;
  for (int i = 0; i < count; ++i) {
    if (rows[i].install_state != 0 && !is_installer_product(rows[i].product)) return false;
    // i_validate_opsys only reads the rows; the cast suits its C signature.
    if (!i_validate_opsys(const_cast<i_license_list *>(rows), i)) return false;
    for (int j = i + 1; j < count; ++j)
      if (i_strcasecmp(rows[i].product, rows[j].product) == 0) return false;
    if (rows[i].install_state == 0) any_missing = true;
  }
  return any_missing;
}

// The release is installed by default. When latest is 2, the beta is chosen unless the release is
// valid and strictly newer than it: release 1.2.0 against beta 1.3.0 picks the beta, and release
// 1.3.1 against beta 1.3.0 picks the release.
void version_to_install(const i_license_list &row, int version[3]) {
  const int *pick = row.max_release;
  if (i_global()->latest == 2 &&
      !(valid_version(row.max_release) && compare_versions(row.max_release, row.max_beta) > 0))
    pick = row.max_beta;
  std::copy(pick, pick + 3, version);
}

}  // namespace

// The result is 0 when the conditions fail or the first question is declined, and 1 otherwise,
// even when installs failed.
extern "C" int i_installer_checkforinitialpackage(i_license_list *rows, int count, int online,
                                                  const char *user, const char *password,
                                                  const char *offline_dir) {
  if (!conditions_met(rows, count)) return 0;
  // The indices are collected first so that the question states how many programs will be
  // installed.
  std::vector<int> missing;
  for (int i = 0; i < count; ++i)
    if (rows[i].install_state == 0) missing.push_back(i);
  if (i_global()->accept_install) {
    i_debuglog("**INFO**: not prompting to install package as per command-line option, "
               "answering 'yes'\r\n");
  } else {
    char question[512];
    std::snprintf(question, sizeof question,
                  "There are %d programs ready to be installed.\r\nWould you like to install all "
                  "of them now?\r\n(note: this will use the default installation\r\npaths for "
                  "each one, and install the most recent versions)",
                  int(missing.size()));
    if (!i_yesno_box(question, "Yes", "No")) return 0;
  }
  int done = 0, failed = 0;
  for (size_t k = 0; k < missing.size(); ++k) {
    const i_license_list &row = rows[missing[k]];
    int version[3];
    version_to_install(row, version);
    char err[255] = "";
    if (i_combined_install_package(online, user, password, offline_dir, rows, missing[k],
                                   version[0], version[1], version[2], 1, err, sizeof err)) {
      ++done;
      continue;
    }
    ++failed;
    // After a failure with more packages left, the user may stop. Answering "No" returns at once,
    // without the summary.
    if (k + 1 < missing.size()) {
      const std::string text = "Install of package " + korvane::flows::shown_name(row) +
                               " failed: " + err + "\r\nWould you like to install the next package?";
      if (!i_yesno_box(text.c_str(), "Yes", "No")) return 1;
    } else {
      // For the last package, the failure is only reported; a null product name prints as empty.
      const std::string text = std::string("Install of package ") +
                               (row.product ? row.product : "") + " failed: " + err;
      i_message_box(text.c_str());
    }
  }
  // With 3 done and 1 failed, this reads "3 Programs installed successfully (1 failed)"; the
  // summary is shown at quiet level 2.
  char summary[128];
  if (failed)
    std::snprintf(summary, sizeof summary, "%d Programs installed successfully (%d failed)", done,
                  failed);
  else
    std::snprintf(summary, sizeof summary, "%d Programs installed successfully!", done);
  i_message_box_quiet(2, summary);
  return 1;
}
