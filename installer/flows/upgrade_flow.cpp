// The upgrade and reinstall flows.
#include <string>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "platform/installer_product.h"

namespace korvane::flows {
namespace {

// Runs the combined upgrade to the given version with the global account. On failure, the text
// left in the operation's error buffer goes into message.
bool upgrade_to(i_license_list *rows, int row, const int version[3], std::string &message) {
  const Account a = account();
  // Room for a rollback that names each file it could not put back.
  char err[4096] = "";
  if (i_combined_upgrade_package(a.online, a.user, a.password, a.offline_dir, rows, row,
                                 version[0], version[1], version[2], err, sizeof err))
    return true;
  message = err;
  return false;
}

}  // namespace

int upgrade(const ListLease &list, int row) {
  if (!row_in_list(list, row)) return -1;
  i_license_list *rows = list->rows();
  // Confirmation comes before the release query, so a declined upgrade makes no lookup.
  if (!confirmed("Are you sure you want to upgrade '" + shown_name(rows[row]) + "'?")) return 0;
  // The installed version seeds the choice, so interactive choice offers only releases above it.
  // Latest mode overwrites it.
  int version[3] = {rows[row].installed_version[0], rows[row].installed_version[1],
                    rows[row].installed_version[2]};
  const int chosen = choose_version(rows, list->count(), row, version);
  if (chosen != 1) return chosen;
  // The newest release may lie below an installed beta: an upgrade never
  // goes down. The installed version itself reinstalls.
  if (compare_versions(version, rows[row].installed_version) < 0)
    return failed("No upgrade appears to be available");
  std::string message;
  // Rows come from the lease the caller holds, so row and version refer to the same list the
  // choice was made from.
  if (!upgrade_to(rows, row, version, message)) {
    return failed("Upgrade package failed:\r\n" + message);
  }
  i_message_box_quiet(1, "package successfully upgraded");
  return 1;
}

int reinstall(const ListLease &list, int row) {
  if (!row_in_list(list, row)) return -1;
  i_license_list *rows = list->rows();
  if (!confirmed("Are you sure you want to reinstall '" + shown_name(rows[row]) + "'?")) return 0;
  std::string message;
  // The installed version is the target, so a reinstall is an upgrade to the same version with no
  // release query and no version prompt.
  if (!upgrade_to(rows, row, rows[row].installed_version, message)) {
    return failed("Reinstall package failed:\r\n" + message);
  }
  i_message_box_quiet(1, "package successfully reinstalled");
  // When the installer reinstalled itself, the run ends here and the 1 below is never returned.
  if (is_installer_product(rows[row].product)) restart_after_installer_change();
  return 1;
}

}  // namespace korvane::flows

// The row number refers to the list held by the current session.
extern "C" int i_gui_upgrade(int row) {
  return korvane::flows::upgrade(korvane::session::current().list(), row);
}
