// Refusing offered rows whose names the terminal or installer.xml cannot
// carry.
#include "installer/products/row_names.h"

#include <cstring>
#include <vector>

#include "installer/db/xml_text.h"
#include "installer_licenses.h"
#include "platform/printable_text.h"

namespace korvane {
namespace {

// What is wrong with a row's names, or nullptr.
const char *names_fault(const i_license_list &row) {
  std::vector<const char *> names{row.product, row.display_name, row.compname};
  for (char **dep = row.install_dep; dep && *dep; ++dep) names.push_back(*dep);
  for (const char *name : names)
    if (name && holds_control_character(name)) return "its names hold control characters";
  // The install's record would fail at its end, with the files installed.
  for (const char *name : names)
    if (name && !db::xml10_text(name)) return "its names hold characters XML 1.0 does not allow";
  return nullptr;
}

}  // namespace

std::vector<std::string> refuse_rows_with_unfit_names(i_license_list *rows, int *count) {
  std::vector<std::string> refused;
  if (!rows || !count) return refused;
  int kept = 0;
  for (int k = 0; k < *count; ++k) {
    if (const char *fault = names_fault(rows[k])) {
      refused.push_back("product list row " + std::to_string(k + 1) + " (id " +
                        std::to_string(rows[k].id) + ") refused: " + fault);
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
