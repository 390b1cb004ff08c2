// Archive-level uninstall: unpack, run the package engine's removal, drop
// the record, clean up.
#include <string>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/operations/kept_backups.h"
#include "platform/scoped_signal.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/config_backup.h"
#include "installer/package/file_journal.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::ops;

namespace {

constexpr std::size_t kRecordMessage = 255;

// After a failed uninstall whose rollback could not put everything back,
// the work folder may hold the only copy of the administrator's files: it
// stays, marked with the copy, for the reinstall the message advises (which
// finds it and takes the configuration from it), and the message says where
// the backups are. One whose changes were all put back goes.
void keep_backups_of_failure(const std::string &work, std::string &message) {
  if (!korvane::pkg::journal_holds_changes(work)) {
    remove_work_dir(work);
    return;
  }
  if (korvane::pkg::has_config_backups(work))
    message = reason_or_log(message) + " (configuration backups stay in " + work + ")";
}

bool uninstall(const char *archive, int id, const i_productversion &pv, const char *install_path,
               std::string &message) {
  WorkDirs dirs;
  std::string dir;
  if (!prepare_single(archive, pv, dirs, dir, message)) return false;
  if (!record_writable(message)) {
    remove_work_dir(dir);
    return false;
  }
  // The work folder of an earlier run on this copy that did not finish (a
  // killed or failed uninstall, a killed upgrade): its journal and backups
  // are the truth, and this run finishes what it began.
  const std::string path = install_path ? install_path : "";
  std::string work;
  bool resumed = false;
  if (!free_work_dir(pv, dirs.work, message) ||
      !copy_work_dir(dirs.work, pv, path, archive, work, resumed, message)) {
    remove_work_dir(dir);
    return false;
  }
  dirs.work = work;
  if (resumed)
    i_debuglog("uninstall: finishing the unfinished run whose changes %s records\r\n",
               dirs.work.c_str());
  i_debuglog("uninstall: extracting archive %s to %s\r\n", archive, dir.c_str());
  char err[kOperationMessage] = "";
  if (!unpack(archive, dir, message) ||
      !i_uninstall_package(dir.c_str(), dirs.tmp.c_str(), dirs.work.c_str(), install_path, 0, err,
                           sizeof err)) {
    if (message.empty()) message = err;
    remove_work_dir(dir);
    keep_backups_of_failure(dirs.work, message);
    return false;
  }
  i_remove_uninstallentry(dir.c_str(), id, install_path);
  remove_work_dir(dir);
  char record_err[kRecordMessage] = "";
  if (!i_installer_removepackageinfo(id, pv.product, record_err, sizeof record_err)) {
    i_debuglog("%s(): removepackageinfo failed :%s\r\n", kMainFuncs, record_err);
    // The work directory keeps the configuration backups of the removed
    // files; the record says the copy is installed, so the clean-up keeps
    // it and the next uninstall finishes in it.
    message = record_failure("the package's files were removed (their configuration backups "
                             "stay in " + dirs.work + ")",
                             record_err);
    return false;
  }
  // The archive goes before the folder that names it: a run killed between
  // leaves the folder, and the next clean-up finishes both.
  drop_unrecorded_archive(archive);
  remove_work_dir(dirs.work);
  forget_kept_backups(korvane::folder_of(dirs.work), pv.product, path);
  return true;
}

}  // namespace

extern "C" int i_installer_uninstallpackage(const char *archive, int id,
                                            const i_productversion *pv, const char *install_path,
                                            char *err, size_t errlen) {
  const korvane::HangupIgnored hangup;
  const i_productversion none{};
  // The form the engine journals it in: the work folder's marker, the
  // journal and the records name the copy alike.
  const std::string recorded = korvane::canonical_path(install_path ? install_path : "");
  std::string message;
  if (uninstall(archive, id, pv ? *pv : none, recorded.c_str(), message)) return 1;
  put(err, errlen, reason_or_log(message));
  return 0;
}
