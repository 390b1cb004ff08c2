#include "installer/products/license_sort.h"

#include <strings.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "installer_common.h"

namespace korvane {
namespace {

constexpr int kMaxPasses = 10;
constexpr const char *kLogSource = "../common/c/installer/keygen_funcs";
constexpr const char *kOwnPlatform = "MacOSX-ppc";

bool is_installer(const char *product) { return product && strcasecmp(product, "installer") == 0; }

bool empty_text(const char *text) { return !text || !*text; }

// What the rule reads of a row, worked out once per sort: rows only change
// places while sorting, so none of it changes between comparisons, and the
// list is compared pair by pair many times over.
struct SortKey {
  bool offered_only;   // install state 0
  bool own_platform;   // platform text equals this system's, ignoring case
  bool group_taken;    // its group holds an installed product other than the installer
  bool null_platform;  // NULL platform text
  bool empty_platform; // NULL or empty platform text
  int platform_rank;   // order of the platform text ignoring case; equal texts share a rank
};

std::vector<SortKey> sort_keys(const i_license_list *rows, int count) {
  // The groups that hold an installed product other than the installer.
  std::unordered_set<int> taken;
  for (int k = 0; k < count; ++k)
    if (rows[k].group_id > 0 && rows[k].install_state != 0 && !is_installer(rows[k].product))
      taken.insert(rows[k].group_id);
  // Ranks of the platform texts in case-insensitive order; a NULL text
  // ranks as the empty one.
  std::vector<const char *> texts;
  for (int k = 0; k < count; ++k) texts.push_back(rows[k].opsys ? rows[k].opsys : "");
  std::sort(texts.begin(), texts.end(), [](const char *a, const char *b) { return strcasecmp(a, b) < 0; });
  std::vector<SortKey> keys(size_t(count > 0 ? count : 0));
  for (int k = 0; k < count; ++k) {
    const char *text = rows[k].opsys ? rows[k].opsys : "";
    auto first = std::lower_bound(texts.begin(), texts.end(), text,
                                  [](const char *a, const char *b) { return strcasecmp(a, b) < 0; });
    keys[size_t(k)] = {rows[k].install_state == 0, i_strcasecmp(rows[k].opsys, kOwnPlatform) == 0,
                       rows[k].group_id > 0 && taken.count(rows[k].group_id) != 0,
                       rows[k].opsys == nullptr, empty_text(rows[k].opsys),
                       int(first - texts.begin())};
  }
  return keys;
}

// The sign of i_strcasecmp(a.opsys, b.opsys) from the keys. That comparison
// answers 1 both ways between a NULL and a non-empty text, which no rank can
// express, so that case is kept apart.
int compare_platforms(const SortKey &a, const SortKey &b) {
  if (a.empty_platform && b.empty_platform) return 0;
  if (a.null_platform || b.null_platform) return 1;
  return a.platform_rank < b.platform_rank ? -1 : a.platform_rank > b.platform_rank ? 1 : 0;
}

bool depends_on(const i_license_list &a, const char *product) {
  if (!product || !a.install_dep) return false;
  for (char **dep = a.install_dep; *dep; ++dep)
    if (strcasecmp(*dep, product) == 0) return true;
  return false;
}

// true when B goes before A; the first rule that separates them decides.
bool b_goes_first(const i_license_list &a, const SortKey &ka, const i_license_list &b,
                  const SortKey &kb) {
  if (ka.offered_only != kb.offered_only) return ka.offered_only;
  if (ka.own_platform != kb.own_platform) return kb.own_platform;
  if (ka.group_taken != kb.group_taken) return kb.group_taken;
  int platform = compare_platforms(ka, kb);
  if (platform != 0) return platform > 0;
  if (a.group_id != b.group_id) return b.group_id < a.group_id;
  return depends_on(a, b.product);
}

}  // namespace

int sort_licenses(i_license_list *rows, int count) {
  std::vector<SortKey> keys = sort_keys(rows, count);
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    bool swapped = false;
    for (int i = 0; i < count; ++i)
      for (int j = i; j < count; ++j)
        if (b_goes_first(rows[i], keys[size_t(i)], rows[j], keys[size_t(j)])) {
          std::swap(rows[i], rows[j]);
          std::swap(keys[size_t(i)], keys[size_t(j)]);
          swapped = true;
        }
    i_debuglog("***%s(): PASS %d complete\r\n", kLogSource, pass);
    if (!swapped) return pass;
  }
  i_debuglog("***%s(): MAXIMUM NUMBER OF SORTING ATTEMPTS!\r\n", kLogSource);
  return kMaxPasses;
}

}  // namespace korvane
