// Refusing offered rows whose names hold control characters.
#include "installer/products/row_names.h"

#include <cstring>

#include "installer_licenses.h"
#include "platform/printable_text.h"

namespace korvane {
namespace {

bool has_control(const char *text) { return text && holds_control_character(text); }

bool names_hold_controls(const i_license_list &row) {
  if (has_control(row.product) || has_control(row.display_name) || has_control(row.compname))
    return true;
  for (char **dep = row.install_dep; dep && *dep; ++dep)
    if (has_control(*dep)) return true;
  return false;
}

}  // namespace

std::vector<std::string> refuse_rows_with_control_names(i_license_list *rows, int *count) {
  std::vector<std::string> refused;
  if (!rows || !count) return refused;
  int kept = 0;
  for (int k = 0; k < *count; ++k) {
    if (names_hold_controls(rows[k])) {
      refused.push_back("product list row " + std::to_string(k + 1) + " (id " +
                        std::to_string(rows[k].id) +
                        ") refused: its names hold control characters");
      free_row_contents(rows[k]);
      continue;
    }
    if (kept != k) std::memcpy(&rows[kept], &rows[k], sizeof rows[k]);
    ++kept;
  }
  *count = kept;
  return refused;
}

}  // namespace korvane
