// The uninstall flow: dependants first; the installer itself never.
#include <string>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "platform/installer_product.h"

namespace korvane::flows {
namespace {

bool depends_on(const i_license_list &row, const char *product) {
  for (char **dep = row.install_dep; dep && *dep; ++dep)
    if (i_strcasecmp(*dep, product) == 0) return true;
  return false;
}

}  // namespace

int uninstall(const ListLease &list, int row) {
  if (!row_in_list(list, row)) return -1;
  i_license_list *rows = list->rows();
  const int count = list->count();
  const i_license_list &r = rows[row];
  // Its program and the record of every product would go with its files,
  // and nothing would be left to repair them: refused whatever else is
  // installed.
  if (is_installer_product(r.product)) return failed("The installer cannot uninstall itself.", 2);
  for (int i = 0; i < count; ++i) {
    if (rows[i].install_state == 0 || !depends_on(rows[i], r.product)) continue;
    const std::string text = "Package '" + shown_name(rows[i]) +
                             "' depends on this package. Please uninstall that one first.";
    i_debuglog("%s\r\n", text.c_str());
    return failed(text, 2);
  }
  if (!confirmed("Are you sure you want to uninstall '" + shown_name(r) + "'?")) return 0;
  const Account a = account();
  // Room for a rollback that names each file it could not put back.
  char err[4096] = "";
  if (!i_combined_uninstall_package(a.online, a.user, a.password, a.offline_dir, rows, row, err,
                                    sizeof err)) {
    return failed(std::string("Uninstall package failed\r\n") + err);
  }
  i_message_box_quiet(1, "package successfully uninstalled");
  return 1;
}

}  // namespace korvane::flows

extern "C" int i_gui_uninstall(int row) {
  return korvane::flows::uninstall(korvane::session::current().list(), row);
}
