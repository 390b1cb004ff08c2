// Archive-level upgrade and reinstall: unpack the old and the new package,
// run the package engine in upgrade mode, record, clean up.
#include <cerrno>
#include <cstring>
#include <string>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/operations/kept_backups.h"
#include "platform/scoped_signal.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/durable_changes.h"
#include "installer/package/made_files.h"
#include "installer/package/private_files.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::ops;

namespace {

constexpr std::size_t kRecordMessage = 255;

bool same_version(const i_productversion &a, const i_productversion &b) {
  return a.major == b.major && a.minor == b.minor && a.release == b.release;
}

bool upgrade(const char *old_archive, const char *new_archive, const i_productversion &old_pv,
             const i_productversion &new_pv, const char *install_path, int id,
             const char *compname, std::string &message) {
  if (!old_archive || !i_file_exist(old_archive)) {
    message = std::string("old RADIV package ") + (old_archive ? old_archive : "") + " not found";
    return false;
  }
  if (!new_archive || !i_file_exist(new_archive)) {
    message = std::string("new RADIV package ") + (new_archive ? new_archive : "") + " not found";
    return false;
  }
  WorkDirs dirs;
  if (!work_dirs(old_pv, dirs, message) || !record_writable(message)) return false;
  std::string new_dir = extraction_dir(dirs.tmp, new_pv);
  std::string old_dir = extraction_dir(dirs.tmp, old_pv);
  const bool reinstall = same_version(old_pv, new_pv);
  if (!korvane::pkg::make_free_work_folder(new_dir) ||
      (!reinstall && !korvane::pkg::make_free_work_folder(old_dir))) {
    message = "could not create extraction paths " + old_dir + " and " + new_dir;
    return false;
  }
  if (reinstall) old_dir = new_dir;
  // Named once the extraction folders exist, so that it is never one of them.
  const std::string path = install_path ? install_path : "";
  std::string work;
  bool resumed = false;
  if (!free_work_dir(old_pv, dirs.work, message) ||
      !copy_work_dir(dirs.work, old_pv, path, old_archive, work, resumed, message))
    return false;
  dirs.work = work;
  if (resumed)
    i_debuglog("package upgrade: merging from the configuration backups that an interrupted "
               "run kept in %s\r\n",
               dirs.work.c_str());
  // From here on a failure leaves both extraction directories and the work
  // directory for inspection; the next attempt clears the former first.
  if (!unpack(old_archive, old_dir, message)) return false;
  if (!reinstall && !unpack(new_archive, new_dir, message)) return false;
  char err[kOperationMessage] = "";
  if (!i_install_package(new_dir.c_str(), old_dir.c_str(), dirs.tmp.c_str(), dirs.work.c_str(),
                         install_path, 1, nullptr, 0, err, sizeof err)) {
    message = err;
    return false;
  }
  // Files an interrupted run of another version made that this version
  // does not hold go: the product holds the files of the version recorded.
  if (resumed) {
    korvane::pkg::remove_files_runs_made(
        dirs.work, install_path, korvane::pkg::package_destinations(new_dir.c_str(), install_path));
    // Their removal is on the disk before the journal that records them goes.
    if (!korvane::pkg::sync_file_system_of(path)) {
      message = "unable to sync the changes in " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  i_create_uninstallentry(new_dir.c_str(), id, install_path);
  remove_work_dir(new_dir);
  if (!reinstall) remove_work_dir(old_dir);
  char record_err[kRecordMessage] = "";
  if (!i_installer_updatepackageinfo(&new_pv, compname, id,
                                     archive_file_name(new_archive).c_str(), record_err,
                                     sizeof record_err)) {
    i_debuglog("%s(): updatepackageinfo failed :%s\r\n", kMainFuncs, record_err);
    // The work directory keeps the previous version's configuration backups.
    message = record_failure("the package was upgraded in " + std::string(install_path ? install_path : "") +
                                 " (the previous configuration backups stay in " + dirs.work + ")",
                             record_err);
    return false;
  }
  // The archive goes before the folder that names it: a run killed between
  // leaves the folder, and the next clean-up finishes both.
  drop_unrecorded_archive(old_archive);
  remove_work_dir(dirs.work);
  forget_kept_backups(korvane::folder_of(dirs.work), new_pv.product, path);
  return true;
}

}  // namespace

extern "C" int i_installer_upgradepackage(const char *old_archive, const char *new_archive,
                                          const i_productversion *old_pv,
                                          const i_productversion *new_pv, const char *install_path,
                                          int id, const char *compname, char *err, size_t errlen) {
  const korvane::HangupIgnored hangup;
  const i_productversion none{};
  // The form the engine journals it in: the work folder's marker, the
  // journal and the records name the copy alike.
  const std::string recorded = korvane::canonical_path(install_path ? install_path : "");
  std::string message;
  if (upgrade(old_archive, new_archive, old_pv ? *old_pv : none, new_pv ? *new_pv : none,
              recorded.c_str(), id, compname, message))
    return 1;
  put(err, errlen, reason_or_log(message));
  return 0;
}
