// Archive-level uninstall: unpack, run the package engine's removal, drop
// the record, clean up.
#include <string>

#include "i_installer_db.h"
#include "installer/operations/kept_backups.h"
#include "platform/scoped_signal.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/config_backup.h"
#include "installer/package/private_files.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::ops;

namespace {

constexpr std::size_t kRecordMessage = 255;

// After a failed uninstall its configuration backups may be the only copy of
// the administrator's files (a rollback that could not put them all back):
// the folder loses its marker, so that the next run's clean-up leaves it,
// and the message says where it is. One without backups goes.
void keep_backups_of_failure(const std::string &work, std::string &message) {
  if (!korvane::pkg::has_config_backups(work)) {
    i_deltree(work.c_str());
    return;
  }
  korvane::pkg::unmark_work_folder(work);
  message = reason_or_log(message) + " (configuration backups stay in " + work + ")";
}

bool uninstall(const char *archive, int id, const i_productversion &pv, const char *install_path,
               std::string &message) {
  WorkDirs dirs;
  std::string dir;
  if (!prepare_single(archive, pv, dirs, dir, message)) return false;
  if (!record_writable(message)) {
    i_deltree(dir.c_str());
    return false;
  }
  // The configuration backups' folder, marked: when the run is killed, the
  // next run's clean-up takes it.
  if (!free_work_dir(pv, dirs.work, message) || !korvane::pkg::make_work_folder(dirs.work)) {
    if (message.empty()) message = "could not create work directory " + dirs.work;
    i_deltree(dir.c_str());
    return false;
  }
  i_debuglog("uninstall: extracting archive %s to %s\r\n", archive, dir.c_str());
  char err[kOperationMessage] = "";
  if (!unpack(archive, dir, message) ||
      !i_uninstall_package(dir.c_str(), dirs.tmp.c_str(), dirs.work.c_str(), install_path, 0, err,
                           sizeof err)) {
    if (message.empty()) message = err;
    i_deltree(dir.c_str());
    keep_backups_of_failure(dirs.work, message);
    return false;
  }
  i_remove_uninstallentry(dir.c_str(), id, install_path);
  i_deltree(dir.c_str());
  char record_err[kRecordMessage] = "";
  if (!i_installer_removepackageinfo(id, pv.product, record_err, sizeof record_err)) {
    i_debuglog("%s(): removepackageinfo failed :%s\r\n", kMainFuncs, record_err);
    // The work directory keeps the configuration backups of the removed
    // files, also through the next run's clean-up.
    korvane::pkg::unmark_work_folder(dirs.work);
    message = record_failure("the package's files were removed (their configuration backups "
                             "stay in " + dirs.work + ")",
                             record_err);
    return false;
  }
  i_deltree(dirs.work.c_str());
  forget_kept_backups(korvane::folder_of(dirs.work), pv.product, install_path ? install_path : "");
  return true;
}

}  // namespace

extern "C" int i_installer_uninstallpackage(const char *archive, int id,
                                            const i_productversion *pv, const char *install_path,
                                            char *err, size_t errlen) {
  const korvane::HangupIgnored hangup;
  const i_productversion none{};
  std::string message;
  if (uninstall(archive, id, pv ? *pv : none, install_path, message)) return 1;
  put(err, errlen, reason_or_log(message));
  return 0;
}

