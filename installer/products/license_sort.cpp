#include "installer/products/license_sort.h"

#include <strings.h>

#include <unordered_set>
#include <utility>

#include "installer_common.h"

namespace korvane {
namespace {

constexpr int kMaxPasses = 10;
constexpr const char *kLogSource = "../common/c/installer/keygen_funcs";
constexpr const char *kOwnPlatform = "MacOSX-ppc";

bool is_installer(const char *product) { return product && strcasecmp(product, "installer") == 0; }

bool own_platform(const i_license_list &row) { return i_strcasecmp(row.opsys, kOwnPlatform) == 0; }

// The groups that hold an installed product other than the installer. Rows
// only change places while sorting, so this set is the same for every
// comparison and is gathered once per sort instead of once per pair.
std::unordered_set<int> taken_groups(const i_license_list *rows, int count) {
  std::unordered_set<int> taken;
  for (int k = 0; k < count; ++k)
    if (rows[k].group_id > 0 && rows[k].install_state != 0 && !is_installer(rows[k].product))
      taken.insert(rows[k].group_id);
  return taken;
}

bool group_taken(const i_license_list &row, const std::unordered_set<int> &taken) {
  return row.group_id > 0 && taken.count(row.group_id) != 0;
}

bool depends_on(const i_license_list &a, const char *product) {
  if (!product || !a.install_dep) return false;
  for (char **dep = a.install_dep; *dep; ++dep)
    if (strcasecmp(*dep, product) == 0) return true;
  return false;
}

// true when B goes before A; the first rule that separates them decides.
bool b_goes_first(const i_license_list &a, const i_license_list &b,
                  const std::unordered_set<int> &taken) {
  if ((a.install_state == 0) != (b.install_state == 0)) return a.install_state == 0;
  if (own_platform(a) != own_platform(b)) return own_platform(b);
  bool a_taken = group_taken(a, taken), b_taken = group_taken(b, taken);
  if (a_taken != b_taken) return b_taken;
  int platform = i_strcasecmp(a.opsys, b.opsys);
  if (platform != 0) return platform > 0;
  if (a.group_id != b.group_id) return b.group_id < a.group_id;
  return depends_on(a, b.product);
}

}  // namespace

int sort_licenses(i_license_list *rows, int count) {
  const std::unordered_set<int> taken = taken_groups(rows, count);
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    bool swapped = false;
    for (int i = 0; i < count; ++i)
      for (int j = i; j < count; ++j)
        if (b_goes_first(rows[i], rows[j], taken)) {
          std::swap(rows[i], rows[j]);
          swapped = true;
        }
    i_debuglog("***%s(): PASS %d complete\r\n", kLogSource, pass);
    if (!swapped) return pass;
  }
  i_debuglog("***%s(): MAXIMUM NUMBER OF SORTING ATTEMPTS!\r\n", kLogSource);
  return kMaxPasses;
}

}  // namespace korvane
