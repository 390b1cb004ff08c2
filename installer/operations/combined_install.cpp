// Combined install: fetch the archive of a version, install it, record the
// row's own data beside the package record.
#include <cstdlib>
#include <string>

#include "i_globals.h"
#include "i_gui.h"
#include "i_installer_db.h"
#include "installer/operations/combined_internal.h"
#include "installer/package/install_path_check.h"
#include "installer/operations/operations_internal.h"
#include "installer_archives.h"
#include "installer_combined.h"
#include "installer_common.h"

using namespace korvane::ops;

namespace korvane::ops {

void append_row_data(const i_license_list &row) {
  // deps comes from i_semicolonlist_join and is freed here. The append's err is dropped, so a
  // failed append never fails the operation.
  char *deps = i_semicolonlist_join(row.install_dep);
  char err[256] = "";
  i_installer_appendpkgdata(row.id, row.product, row.display_name, deps, err, sizeof err);
  std::free(deps);
}

bool fetch_archive(const Source &source, i_license_list *rows, int index, const int version[3],
                   std::string &archive, std::string &message) {
  // Room for a download's message whole: it names the folder and the file.
  char err[4096] = "";
  char *path = nullptr;
  // The download allocates path, which is freed on failure too. A success with a null path yields
  // an empty archive name.
  if (!i_combined_download_radiv(source.online, source.user, source.password, source.offline_dir,
                                 rows, index, version[0], version[1], version[2], &path, err,
                                 sizeof err)) {
    std::free(path);
    message = err;
    return false;
  }
  archive = path ? path : "";
  std::free(path);
  return true;
}

}  // namespace korvane::ops

namespace {

bool combined_install(const Source &source, i_license_list *rows, int index, const int version[3],
                      int force_default, std::string &message) {
  const i_license_list &row = rows[index];
  i_debuglog("starting install of '%s'\r\n", row.product ? row.product : "");
  // force is set by force_default or by the global accept_paths setting. It both skips the path
  // check and is passed on to the install.
  const bool force = force_default || i_global()->accept_paths;
  // A relative --install-path=, or one not in UTF-8, is refused before any
  // archive is fetched; the package engine checks every other source of the
  // path.
  const char *given = i_global()->install_path;
  // With force set, or with no given path or an empty one, the check is skipped.
  if (!force && given && *given && !korvane::pkg::new_install_path(given, message))
    return false;
  StatusBarCloser closer;
  i_init_statusbar("Preparing to install package", 0);
  i_update_statusbar("Verifying we have the necessary files", 5);
  // A failure below leaves the bar at the last percentage reached, on its way through 0, 5, 40 and
  // 100.
  if (!archive_dir_usable(message)) return false;
  i_debuglog("install: downloading necessary files\r\n");
  std::string archive;
  if (!fetch_archive(source, rows, index, version, archive, message)) {
    i_debuglog("install: download of files failed: %s\r\n", message.c_str());
    return false;
  }
  // The record's version is the requested one, not the row's installed version.
  ProductVersion pv(row.product, version);
  i_update_statusbar("Installing package", 40);
  // Logged only when accept_paths alone forced default paths.
  if (!force_default && force)
    i_debuglog("**INFO**: Forcing default install paths as per command-line option\r\n");
  i_debuglog("install: commencing\r\n");
  char err[kOperationMessage] = "";
  // The archive-level install does its own unpacking, recording and clean-up, and this layer then
  // adds the row's data.
  if (!i_installer_installpackage(archive.c_str(), pv.view(), row.id, row.compname, force, err,
                                  sizeof err)) {
    message = err;
    i_debuglog("install: failed: %s\r\n", message.c_str());
    return false;
  }
  append_row_data(row);
  i_update_statusbar("Installation Complete", 100);
  i_debuglog("install: success\r\n");
  return true;
}

}  // namespace

extern "C" int i_combined_install_package(int online, const char *user, const char *password,
                                          const char *offline_dir, i_license_list *rows, int index,
                                          int major, int minor, int release, int force_default,
                                          char *err, size_t errlen) {
  // index must lie within rows; only null and negative values are refused here.
  if (!rows || index < 0) {
    put(err, errlen, "no such product row");
    return 0;
  }
  const Source source{online, user, password, offline_dir};
  // For example, 2, 1, 0 becomes {2, 1, 0}, the array form fetch_archive takes.
  const int version[3] = {major, minor, release};
  std::string message;
  // Returns 1 on success, otherwise 0 with the reason in err.
  if (combined_install(source, rows, index, version, force_default, message)) return 1;
  put(err, errlen, reason_or_log(message));
  return 0;
}
