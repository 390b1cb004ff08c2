// Archive-level install: unpack, run the package engine, record, clean up.
#include <cstdlib>
#include <string>

#include "i_installer_db.h"
#include "platform/scoped_signal.h"
#include "installer/operations/kept_backups.h"
#include "installer/operations/operations_internal.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::ops;

namespace {

// Size of the buffer the package record call fills with its reason.
constexpr std::size_t kRecordMessage = 255;

bool install(const char *archive, const i_productversion &pv, int id, const char *compname,
             int force_default, std::string &message) {
  WorkDirs dirs;
  std::string dir;
  // prepare_single fills the work folders and names dir, the extraction folder this install
  // unpacks into, and every later failure removes dir.
  if (!prepare_single(archive, pv, dirs, dir, message)) return false;
  // Checked before unpacking and installing, so a record that cannot be written stops the run
  // before the package engine changes anything.
  if (!record_writable(message)) {
    remove_work_dir(dir);
    return false;
  }
  i_debuglog("install: extracting archive %s to %s\r\n", archive, dir.c_str());
  if (!unpack(archive, dir, message)) {
    remove_work_dir(dir);
    return false;
  }
  i_debuglog("install: installing package\r\n");
  char err[kOperationMessage] = "";
  char *installed_path = nullptr;
  // No old extraction folder is passed, and force_default becomes the "forcedefault" option.
  // installed_path is freed with std::free on both outcomes.
  if (!i_install_package(dir.c_str(), nullptr, dirs.tmp.c_str(), dirs.work.c_str(),
                         force_default ? "forcedefault" : nullptr, 0, &installed_path, 0, err,
                         sizeof err)) {
    std::free(installed_path);
    message = err;
    remove_work_dir(dir);
    // Its journal, all the work folder of an install holds, is done with.
    remove_work_dir(dirs.work);
    return false;
  }
  // Made from the extracted folder, so it comes before dir is removed.
  i_create_uninstallentry(dir.c_str(), id, installed_path);
  remove_work_dir(dir);
  char record_err[kRecordMessage] = "";
  const bool recorded = i_installer_insertpackageinfo(&pv, compname, id, installed_path,
                                                      archive_file_name(archive).c_str(),
                                                      record_err, sizeof record_err);
  // When recording fails after a successful install, the files stay in place and the work folder
  // is kept, because the return comes before it is removed. The message says where the package
  // went.
  if (!recorded) {
    i_debuglog("%s(): insertpackageinfo failed :%s\r\n", kMainFuncs, record_err);
    message = record_failure(std::string("the package was installed in ") +
                                 (installed_path ? installed_path : ""),
                             record_err);
  }
  std::free(installed_path);
  if (!recorded) return false;
  remove_work_dir(dirs.work);
  return true;
}

}  // namespace

extern "C" int i_installer_installpackage(const char *archive, const i_productversion *pv, int id,
                                          const char *compname, int force_default, char *err,
                                          size_t errlen) {
  const korvane::HangupIgnored hangup;
  // A null pv installs with a zero-initialised version.
  const i_productversion none{};
  std::string message;
  if (install(archive, pv ? *pv : none, id, compname, force_default, message)) return 1;
  // Returns 1 on success, otherwise 0 with the reason in err.
  put(err, errlen, reason_or_log(message));
  return 0;
}
