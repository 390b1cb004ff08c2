// Row lookups and the row status that both modules show.
#include <cstdio>

#include "i_actions.h"
#include "installer/flows/flows.h"
#include "installer_common.h"
#include "platform/installer_product.h"

using korvane::flows::compare_versions;
using korvane::flows::valid_version;

namespace {

constexpr const char *kOsType = "MacOSX";
constexpr const char *kArch = "ppc";

// The row's opsys must equal "MacOSX-ppc" without regard to case, so "macosx-PPC" also matches.
bool own_platform(const i_license_list &row) {
  char platform[64];
  std::snprintf(platform, sizeof platform, "%s-%s", kOsType, kArch);
  return i_strcasecmp(row.opsys, platform) == 0;
}

// Only a valid version can count as newer: a max_beta of 1.1.0 against an installed 1.0.0 gives
// true.
bool newer_than_installed(const int version[3], const i_license_list &row) {
  return valid_version(version) && compare_versions(version, row.installed_version) > 0;
}

}  // namespace

extern "C" {

// The first matching row wins; null rows or a count below 1 give -1.
int i_resolve_num(i_license_list *rows, int count, int id) {
  for (int i = 0; rows && i < count; ++i)
    if (rows[i].id == id) return i;
  return -1;
}

int i_resolve_product(i_license_list *rows, int count, const char *product) {
  for (int i = 0; rows && i < count; ++i)
    if (i_strcasecmp(rows[i].product, product) == 0) return i;
  return -1;
}

// The index is not checked against the count, so callers must pass one below it.
int i_validate_opsys(i_license_list *rows, int index) {
  return rows && index >= 0 && own_platform(rows[index]) ? 1 : 0;
}

// The checks run in order: other OS, then not installed, then upgrade (either beta or release
// newer), then current.
int i_determine_status(i_license_list *rows, int index) {
  if (!rows || index < 0) return I_STATUS_OTHER_OS;
  const i_license_list &row = rows[index];
  if (!own_platform(row)) return I_STATUS_OTHER_OS;
  if (row.install_state == 0) return I_STATUS_NOT_INSTALLED;
  if (newer_than_installed(row.max_beta, row) || newer_than_installed(row.max_release, row))
    return I_STATUS_UPGRADE;
  return I_STATUS_CURRENT;
}

// The first installed installer row whose release is newer wins. Its max_release is not checked
// with valid_version here.
int i_installer_checkforselfupdate(i_license_list *rows, int count) {
  for (int i = 0; rows && i < count; ++i)
    if (korvane::is_installer_product(rows[i].product) && rows[i].install_state != 0 &&
        compare_versions(rows[i].max_release, rows[i].installed_version) > 0)
      return i;
  return -1;
}

}  // extern "C"
