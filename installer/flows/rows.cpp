// Row helpers of the flows: names, versions, the account to hand on.
#include <strings.h>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer/operations/operations_internal.h"
#include "installer_combined.h"
#include "installer_common.h"

namespace korvane::flows {

// For example, 1.0.0 and 0.0.1 are valid, while 0.0.0 and 1.-1.0 are not.
bool valid_version(const int v[3]) {
  return v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && (v[0] || v[1] || v[2]);
}

// Compares part by part and stops at the first difference. Comparing 1.10.0 with 1.9.5 gives 1 at
// the minor part, without looking at the release part.
int compare_versions(const int a[3], const int b[3]) {
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

std::string shown_name(const i_license_list &row) {
  if (row.display_name && *row.display_name) return row.display_name;
  return row.product ? row.product : "";
}

Account account() {
  const i_globals_t *g = i_global();
  // online is 1 only when the source is the internet.
  return {g->source == I_SOURCE_INTERNET, g->username, g->password, g->offline_dir};
}

bool confirmed(const std::string &question) {
  if (i_global()->quiet >= 1) return true;
  return i_yesno_box(question.c_str(), nullptr, nullptr) != 0;
}

// The message is shown and noted as the failure reason before -1 comes back, so callers can simply
// return failed(...).
int failed(const std::string &text, int quiet_level) {
  if (quiet_level)
    i_message_box_quiet(quiet_level, text.c_str());
  else
    i_message_box(text.c_str());
  session::note_failure(text);
  return -1;
}

std::string reason_or_log(const char *reason) {
  return ops::reason_or_log(reason ? reason : "");
}

bool row_in_list(const ListLease &list, int row) {
  if (list && list->has_row(row)) return true;
  // A null lease is refused with the same message as a row outside the list.
  failed("No product at row " + std::to_string(row) + " of the list");
  return false;
}

void restart_after_installer_change() {
  i_message_box("A change has been made to this product. Please restart the installer.");
  // K_cleanup_automated ends the process with std::exit, which is why this function never returns.
  K_cleanup_automated(0);
}

}  // namespace korvane::flows

extern "C" int i_product_installed(i_license_list *rows, int count, int row) {
  // Null rows, an empty list, or a row outside the list answer 0 rather than reading out of range.
  if (!rows || count < 1 || row < 0 || row >= count) return 0;
  // The row itself is skipped, so only another installed row with the same product, compared
  // without regard to case, counts.
  for (int i = 0; i < count; ++i)
    if (i != row && rows[i].install_state != 0 &&
        i_strcasecmp(rows[i].product, rows[row].product) == 0)
      return 1;
  return 0;
}

extern "C" const char *i_resolve_displayname(i_license_list *rows, int count,
                                             const char *product) {
  // The first row with the product wins. A missing display name, or a product found in no row,
  // falls back to the product name itself.
  for (int i = 0; rows && i < count; ++i)
    if (i_strcasecmp(rows[i].product, product) == 0)
      return rows[i].display_name ? rows[i].display_name : product;
  return product;
}
