// Combined uninstall: fetch the installed version's archive, remove the
// package, then its archive pair.
#include <cstdlib>
#include <string>

#include "i_gui.h"
#include "i_installer_db.h"
#include "installer/operations/combined_internal.h"
#include "installer/operations/operations_internal.h"
#include "installer_combined.h"
#include "installer_common.h"

using namespace korvane::ops;

namespace {

bool combined_uninstall(const Source &source, i_license_list *rows, int index,
                        std::string &message) {
  const i_license_list &row = rows[index];
  i_debuglog("Starting uninstall of '%s'\r\n", row.product ? row.product : "");
  std::string archive_dir;
  // archive_directory fills archive_dir and message, and a failure that leaves archive_dir empty
  // gets the extra log line before anything is shown.
  if (!archive_directory(archive_dir, message)) {
    if (archive_dir.empty()) i_debuglog("%s", ("uninstall failed: marchpath NULL: " + message + "\r\n").c_str());
    return false;
  }
  char err[kOperationMessage] = "";

  // Unlike install, no init_statusbar call is made here, and the bar starts at 5.
  StatusBarCloser closer;
  i_update_statusbar("Verifying we have the necessary files", 5);
  i_debuglog("uninstall: downloading necessary files\r\n");
  std::string archive;
  // The archive fetched is the installed version's, taken from row.installed_version, because
  // removal works from the files that are in place.
  if (!fetch_archive(source, rows, index, row.installed_version, archive, message)) {
    i_debuglog("uninstall: download failed: %s\r\n", message.c_str());
    return false;
  }
  ProductVersion pv(row.product, row.installed_version);
  i_update_statusbar("Uninstalling package", 30);
  i_debuglog("uninstall: commencing\r\n");
  // row.install_path goes as given, and the archive-level uninstall canonicalises it to match its
  // journal.
  if (!i_installer_uninstallpackage(archive.c_str(), row.id, pv.view(), row.install_path, err,
                                    sizeof err)) {
    message = err;
    i_debuglog("uninstall: failed: %s\r\n", message.c_str());
    return false;
  }
  i_update_statusbar("Package Uninstalled", 100);
  // The archive pair is deleted only after a successful uninstall, so a failure leaves it for a
  // retry.
  delete_archive_pair(archive);
  i_debuglog("uninstall: success\r\n");
  return true;
}

}  // namespace

extern "C" int i_combined_uninstall_package(int online, const char *user, const char *password,
                                            const char *offline_dir, i_license_list *rows,
                                            int index, char *err, size_t errlen) {
  // Same guard as install: null rows or a negative index fail with a fixed message.
  if (!rows || index < 0) {
    put(err, errlen, "no such product row");
    return 0;
  }
  const Source source{online, user, password, offline_dir};
  std::string message;
  if (combined_uninstall(source, rows, index, message)) return 1;
  put(err, errlen, reason_or_log(message));
  return 0;
}
