// The product list's order: the sort that gathers the installed groups once
// must order every list exactly as the rule that rescans the list per pair.
#include <gtest/gtest.h>
#include <strings.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "installer/products/license_sort.h"
#include "installer_common.h"

namespace {

// Matches the product name without regard to case; a null product is never the installer.
bool is_installer(const char *p) { return p && strcasecmp(p, "installer") == 0; }

// The rule as the product list has always applied it, scanning every row
// for each pair.
bool b_goes_first(const i_license_list &a, const i_license_list &b, const i_license_list *rows,
                  int count) {
  // A row counts as taken when its group id is positive and some row of the same group, itself
  // included, is installed and is not the installer. Group ids of zero or below never count.
  auto taken = [&](const i_license_list &row) {
    if (row.group_id <= 0) return false;
    for (int k = 0; k < count; ++k)
      if (rows[k].group_id == row.group_id && rows[k].install_state != 0 && !is_installer(rows[k].product))
        return true;
    return false;
  };
  auto own = [](const i_license_list &r) { return i_strcasecmp(r.opsys, "MacOSX-ppc") == 0; };
  // Each test returns true when b must move ahead of a. Installed rows come first: a with
  // install_state 0 and b with 2 gives true.
  if ((a.install_state == 0) != (b.install_state == 0)) return a.install_state == 0;
  if (own(a) != own(b)) return own(b);
  if (taken(a) != taken(b)) return taken(b);
  int platform = i_strcasecmp(a.opsys, b.opsys);
  // Platform names and then group ids sort in ascending order.
  if (platform != 0) return platform > 0;
  if (a.group_id != b.group_id) return b.group_id < a.group_id;
  // Last, b goes ahead when a lists b's product among its install dependencies, compared without
  // case, so "GW" in a list matches a row named "gw".
  if (!b.product || !a.install_dep) return false;
  for (char **d = a.install_dep; *d; ++d)
    if (strcasecmp(*d, b.product) == 0) return true;
  return false;
}

void reference_sort(std::vector<i_license_list> &rows) {
  const int count = int(rows.size());
  // Each pass compares every pair i ≤ j and swaps them when the later row must lead. The sort
  // stops after a pass with no swaps, or after ten passes at most.
  for (int pass = 1; pass <= 10; ++pass) {
    bool swapped = false;
    for (int i = 0; i < count; ++i)
      for (int j = i; j < count; ++j)
        if (b_goes_first(rows[i], rows[j], rows.data(), count)) {
          std::swap(rows[i], rows[j]);
          swapped = true;
        }
    if (!swapped) return;
  }
}

TEST(LicenseOrder, SameOrderAsTheRescanningRule) {
  static char *const products[] = {const_cast<char *>("installer"), const_cast<char *>("gw"),
                                   const_cast<char *>("db"), const_cast<char *>("web"),
                                   const_cast<char *>("Web")};
  static char *const platforms[] = {const_cast<char *>("MacOSX-ppc"), const_cast<char *>("Linux-x86"),
                                    const_cast<char *>("macosx-PPC"), nullptr, const_cast<char *>(""),
                                    const_cast<char *>("linux-X86"), const_cast<char *>("Zeta")};
  static char *dep_db[] = {const_cast<char *>("db"), nullptr};
  static char *dep_gw[] = {const_cast<char *>("GW"), const_cast<char *>("web"), nullptr};
  static char **deps[] = {nullptr, dep_db, dep_gw};
  // A fixed seed makes every round reproducible, and the round number printed on failure finds
  // that list again.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    // Sizes run from 0 to 29 rows, so the empty list is covered.
    std::vector<i_license_list> rows(size_t(random() % 30));
    for (size_t i = 0; i < rows.size(); ++i) {
      i_license_list &r = rows[i];
      r = i_license_list{};
      // The id keeps each row's starting position; the two orders are compared only through these
      // ids.
      r.id = int(i);
      r.product = products[random() % 5];
      r.opsys = platforms[random() % 7];
      // Group ids run from -1 to 3 and install states from 0 to 2.
      r.group_id = int(random() % 5) - 1;
      r.install_state = int(random() % 3);
      r.install_dep = deps[random() % 3];
    }
    std::vector<i_license_list> expected = rows;
    reference_sort(expected);
    korvane::sort_licenses(rows.data(), int(rows.size()));
    std::vector<int> got, want;
    for (size_t i = 0; i < rows.size(); ++i) {
      got.push_back(rows[i].id);
      want.push_back(expected[i].id);
    }
    ASSERT_EQ(got, want) << "round " << round;
  }
}

}  // namespace
