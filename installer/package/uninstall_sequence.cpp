// Removing one package: the fixed sequence of steps with the module's
// callbacks, and putting everything back when a step fails.
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/c_boundary.h"
#include "platform/scoped_signal.h"
#include "i_gui.h"
#include "installer/common/common_internal.h"
#include "installer/package/file_journal.h"
#include "installer/package/install_path_check.h"
#include "installer/package/journal_rollback.h"
#include "installer/package/made_files.h"
#include "installer/package/package_module.h"
#include "installer/package/package_text.h"
#include "installer/package/sequence_steps.h"
#include "installer_common.h"
#include "installer_package.h"

namespace korvane::pkg {
namespace {

class UninstallRun {
 public:
  UninstallRun(const char *pkgdir, const char *tmpdir, const char *workdir, const char *install_path,
               int mode, char *err, std::size_t errlen)
      : pkgdir_(pkgdir), tmpdir_(tmpdir), workdir_(workdir),
        install_path_(install_path ? install_path : ""), mode_(mode), err_(err), errlen_(errlen) {}

  int run();

 private:
  int call(i_uninstall_callback cb, char *err, std::size_t errlen) {
    return cb(package_xml_.c_str(), pkgdir_, tmpdir_, workdir_, install_path_.c_str(), mode_, &state_,
              err, errlen);
  }
  void undo_pre_uninstall() {
    undo_step(undo_err_, [&](char *e, std::size_t n) {
      return i_undo_pre_uninstall(module_.table(), package_xml_.c_str(), pkgdir_, tmpdir_, workdir_,
                                  install_path_.c_str(), mode_, &state_, e, n);
    });
  }
  int fail_with_rollback();

  const char *pkgdir_, *tmpdir_, *workdir_;
  std::string install_path_;
  int mode_;
  char *err_;
  std::size_t errlen_;
  char undo_err_[kUndoMessageSize] = {};
  Document doc_;
  std::string package_xml_;
  LoadedModule module_;
  void *state_ = nullptr;
  FileJournal journal_;
  std::optional<CurrentRun> attached_;
};

// Puts back what the removal took, from the journal: a file it could not
// remove is skipped, not the end of the rollback.
int UninstallRun::fail_with_rollback() {
  attached_.reset();
  add_rollback_outcome(err_, errlen_, roll_back_run(journal_, install_path_.c_str(), pkgdir_),
                       install_path_, true);
  undo_pre_uninstall();
  module_.close();
  return 0;
}

int UninstallRun::run() {
  i_update_statusbar("UninstallPackage: initialize", 0);
  // A recorded path that is not absolute is refused, never taken as
  // relative to the current folder.
  std::string refused;
  if (!absolute_install_path(install_path_.c_str(), refused)) {
    put_message(err_, errlen_, "%s", refused.c_str());
    return 0;
  }
  // The form the journal and the file list name it in.
  install_path_ = canonical_path(install_path_);
  doc_.reset(i_install_read_pkgxml(pkgdir_, err_, errlen_));
  if (!doc_) return 0;
  package_xml_ = fix_path(std::string(pkgdir_ ? pkgdir_ : "") + "/package.xml");

  i_update_statusbar("UninstallPackage: loading module", 10);
  if (!module_.load(pkgdir_, err_, errlen_)) return 0;
  i_package_module *table = module_.table();
  // Every removal is recorded in the work folder before it is made.
  if (!start_run_journal(journal_, attached_, workdir_, err_, errlen_)) return 0;

  i_update_statusbar("UninstallPackage: pre-uninstall", 20);
  i_debuglog("%s(): enter\r\n", kLogSource);
  if (table && table->pre_uninstall) {
    i_debuglog("%s(): module callback exists. executing\r\n", kLogSource);
    if (err_ && errlen_) std::memset(err_, 0, errlen_);
    int answer = call(table->pre_uninstall, err_, errlen_);
    i_debuglog("%s(): module callback returned %d : %s\r\n", kLogSource, answer, err_ ? err_ : "");
    if (!answer) {
      undo_pre_uninstall();
      return 0;
    }
  }
  const char *path = install_path_.c_str();
  i_update_statusbar("UninstallPackage: backup configs", 30);
  if (!i_backupconfigs(pkgdir_, workdir_, path, err_, errlen_)) {
    undo_pre_uninstall();
    return 0;
  }
  i_update_statusbar("UninstallPackage: removing files", 40);
  if (!i_uninstall_files(doc_.get(), path, pkgdir_, tmpdir_, err_, errlen_)) return fail_with_rollback();
  // A killed upgrade whose work folder this is may have made files that
  // the installed version does not list: they go with the product.
  remove_files_runs_made(workdir_ ? workdir_ : "", path, {});
  // The removals are on the disk before the module's step and before the
  // journal and the backups go.
  if (!journal_.make_durable(install_path_)) {
    put_message(err_, errlen_, "unable to sync the changes in %s: %s", path, std::strerror(errno));
    return fail_with_rollback();
  }

  i_update_statusbar("UninstallPackage: post-uninstall", 75);
  i_debuglog("%s(): enter\r\n", kLogSource);
  if (table && table->post_uninstall && !call(table->post_uninstall, err_, errlen_)) {
    if (table->undo_post_uninstall)
      undo_step(undo_err_, [&](char *e, std::size_t n) { return call(table->undo_post_uninstall, e, n); });
    return fail_with_rollback();
  }
  i_update_statusbar("UninstallPackage: removing shortcuts", 95);
  remove_shortcuts(doc_.get());
  i_delete_recurse_emptydirs(path);
  // Folders that stay after a power cut are only empty ones.
  if (!journal_.make_durable(install_path_))
    i_debuglog("%s(): unable to sync the changes in %s: %s\r\n", kLogSource, path,
               std::strerror(errno));
  i_update_statusbar("UninstallPackage: complete", 100);
  module_.close();
  return 1;
}

}  // namespace
}  // namespace korvane::pkg

extern "C" int i_uninstall_package(const char *pkgdir, const char *tmpdir, const char *workdir,
                                   const char *install_path, int mode, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    // Also when a self-installation or a module calls the sequence itself.
    const korvane::HangupIgnored hangup;
    korvane::pkg::UninstallRun run(pkgdir, tmpdir, workdir, install_path, mode, err, errlen);
    return run.run();
  });
}
