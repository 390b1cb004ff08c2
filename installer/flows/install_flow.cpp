// The install flow: refusals, dependencies, version, the combined install.
#include <string>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer_combined.h"
#include "installer_common.h"

namespace korvane::flows {
namespace {

// Checks whether any row, including the one being installed, has this product installed, compared
// without regard to case.
bool some_row_installed(const i_license_list *rows, int count, const char *product) {
  for (int i = 0; i < count; ++i)
    if (rows[i].install_state != 0 && i_strcasecmp(rows[i].product, product) == 0) return true;
  return false;
}

}  // namespace

int install(const ListLease &list, int row) {
  if (!row_in_list(list, row)) return -1;
  i_license_list *rows = list->rows();
  const int count = list->count();
  const i_license_list &r = rows[row];
  // An installed row is refused before any dependency check or release query is made.
  if (r.install_state != 0) {
    return failed("This license is already installed", 2);
  }
  // i_product_installed looks only at the other rows, so this catches a second license of a
  // product already installed.
  if (i_product_installed(rows, count, row)) {
    return failed("A product by that same name is already installed.", 2);
  }
  i_debuglog("verifying dependancies are met...\r\n");
  // install_dep is a null-terminated array and may itself be null. The first unmet dependency ends
  // the flow, so one dependency is reported at a time.
  for (char **dep = r.install_dep; dep && *dep; ++dep) {
    if (some_row_installed(rows, count, *dep)) continue;
    const std::string text = std::string("This package has a dependancy on '") +
                             i_resolve_displayname(rows, count, *dep) +
                             "'. Please install that first.";
    i_debuglog("%s\r\n", text.c_str());
    return failed(text, 2);
  }
  // Starting from 0.0.0 makes choose offer every valid release.
  int version[3] = {0, 0, 0};
  const int chosen = choose_version(rows, count, row, version);
  // 0 (cancelled) and -1 (failed) from the choice are handed back unchanged.
  if (chosen != 1) return chosen;
  const Account a = account();
  // Room for a rollback that names each file it could not put back.
  char err[4096] = "";
  if (!i_combined_install_package(a.online, a.user, a.password, a.offline_dir, rows, row,
                                  version[0], version[1], version[2], 0, err, sizeof err)) {
    return failed(std::string("install package failed: ") + err);
  }
  i_message_box_quiet(1, "package successfully installed");
  return 1;
}

}  // namespace korvane::flows

extern "C" int i_gui_install(int row) {
  return korvane::flows::install(korvane::session::current().list(), row);
}
