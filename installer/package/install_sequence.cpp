// Installing or upgrading one package: the fixed sequence of steps, the
// package module's callbacks around them, and the rollback after a failure.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "platform/c_boundary.h"
#include "platform/scoped_signal.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer/common/common_internal.h"
#include "installer/package/config_merge_step.h"
#include "installer/package/config_vars.h"
#include "installer/package/install_path_check.h"
#include "installer/package/file_list.h"
#include "installer/package/package_module.h"
#include "installer/package/package_text.h"
#include "installer/package/sequence_steps.h"
#include "installer/package/file_journal.h"
#include "installer/package/journal_rollback.h"
#include "installer_common.h"
#include "installer_package.h"
#include "installer_users.h"

namespace korvane::pkg {
namespace {

struct VersionDeleter {
  void operator()(i_productversion *v) const { i_productversion_free(v); }
};
using Version = std::unique_ptr<i_productversion, VersionDeleter>;

class InstallRun {
 public:
  InstallRun(const char *pkgdir, const char *prevdir, const char *tmpdir, const char *workdir,
             int mode, char *err, std::size_t errlen)
      : pkgdir_(pkgdir), prevdir_(prevdir), tmpdir_(tmpdir), workdir_(workdir), mode_(mode),
        err_(err), errlen_(errlen) {}

  int run(const char *install_path, char **installed_path, int skip_eula);

 private:
  bool upgrade() const { return mode_ != 0; }
  bool choose_install_path(const char *given);
  bool pick_install_path(const char *given);
  bool add_accounts();
  bool fix_config_files();
  void note_config_files();
  void shortcuts_and_keys();
  int call(i_install_callback cb);
  int fail_with_rollback();
  void undo_pre_install();

  const char *pkgdir_, *prevdir_, *tmpdir_, *workdir_;
  int mode_;
  char *err_;
  std::size_t errlen_;
  char undo_err_[kUndoMessageSize] = {};
  Document doc_;
  std::string install_path_;
  std::string package_xml_;
  LoadedModule module_;
  void *state_ = nullptr;
  Version new_version_, old_version_;
  FileJournal journal_;
  std::optional<CurrentRun> attached_;
  // The package's files, listed once for the install step and the ones
  // after it.
  std::vector<FileRecord> files_;
};

int InstallRun::call(i_install_callback cb) {
  i_debuglog("%s(): enter\r\n", kLogSource);
  if (!cb) return 1;
  i_debuglog("%s(): module callback exists. executing\r\n", kLogSource);
  if (err_ && errlen_) std::memset(err_, 0, errlen_);
  int answer = cb(package_xml_.c_str(), pkgdir_, tmpdir_, workdir_, install_path_.c_str(), mode_,
                  &state_, new_version_.get(), old_version_.get(), err_, errlen_);
  i_debuglog("%s(): module callback returned %d : %s\r\n", kLogSource, answer, err_ ? err_ : "");
  return answer;
}

void InstallRun::undo_pre_install() {
  undo_err_[0] = '\0';
  if (!i_undo_pre_install(module_.table(), package_xml_.c_str(), pkgdir_, tmpdir_, workdir_,
                          install_path_.c_str(), mode_, &state_, new_version_.get(),
                          old_version_.get(), undo_err_, sizeof undo_err_))
    i_message_box(undo_err_);
}

// Puts back what the run changed, from the journal; the caller's message
// stays the first failure's, followed by what could not be put back.
int InstallRun::fail_with_rollback() {
  attached_.reset();
  add_rollback_outcome(err_, errlen_,
                       roll_back_run(journal_, install_path_.c_str(), upgrade() ? prevdir_ : nullptr),
                       install_path_, upgrade());
  undo_pre_install();
  module_.close();
  return 0;
}

// Every install path meets the check here, before anything is written: an
// upgrade's or a reinstall's, the recorded one, only that it is absolute; a
// new install's, the prompt's or the window's answer, --install-path= or the
// package's default, also that it is UTF-8. Then it takes the one form that
// the journal, the work folder and installer.xml hold it in.
bool InstallRun::choose_install_path(const char *given) {
  if (!pick_install_path(given)) return false;
  std::string refused;
  if (!(upgrade() ? absolute_install_path(install_path_.c_str(), refused)
                  : new_install_path(install_path_.c_str(), refused))) {
    put_message(err_, errlen_, "%s", refused.c_str());
    return false;
  }
  const std::string canonical = canonical_path(install_path_);
  if (canonical != install_path_)
    i_debuglog("%s(): install path %s taken as %s\r\n", kLogSource, install_path_.c_str(),
               canonical.c_str());
  install_path_ = canonical;
  return true;
}

bool InstallRun::pick_install_path(const char *given) {
  bool force_default = given && strcasecmp(given, "forcedefault") == 0;
  if (given && *given && !force_default) {
    install_path_ = given;
    return true;
  }
  if (upgrade()) {
    put_message(err_, errlen_, "Upgrade must specify an original installation path");
    return false;
  }
  MallocText fallback(i_resolve_default_install_path(
      value_either(doc_.get(), "InstallPackage:MacOSXDefaultInstallPath",
                   "InstallPackage:DefaultInstallPath")));
  MallocText chosen;
  const i_globals_t *globals = i_global();
  if (force_default)
    chosen.reset(i_strdup(fallback.get()));
  else if (globals && globals->install_path && *globals->install_path)
    chosen.reset(i_strdup(globals->install_path));
  else
    chosen.reset(i_directory_browser("Please choose an installation path", fallback.get(), 0));
  if (!chosen || !*chosen) {
    put_message(err_, errlen_, "User cancelled installation");
    return false;
  }
  install_path_ = chosen.get();
  return true;
}

bool InstallRun::add_accounts() {
  const char *user = value(doc_.get(), "InstallPackage:adduser");
  const char *group = value(doc_.get(), "InstallPackage:addgroup");
  if (user) {
    i_update_statusbar("InstallPackage: adding user", 55);
    if (!i_adduser(user, err_, errlen_)) {
      i_debuglog("%s(): i_adduser failed: %s\r\n", kLogSource, err_);
      return false;
    }
  }
  if (group) {
    i_update_statusbar("InstallPackage: adding group", 60);
    if (!i_addgroup(group, err_, errlen_)) {
      i_debuglog("%s(): i_addgroup failed: %s\r\n", kLogSource, err_);
      return false;
    }
  }
  if (user && group) {
    i_update_statusbar("InstallPackage: adding user to group", 65);
    if (!i_adduser_togroup(user, group, err_, errlen_)) {
      i_debuglog("%s(): i_adduser_togroup failed: %s\r\n", kLogSource, err_);
      return false;
    }
  }
  return true;
}

bool InstallRun::fix_config_files() {
  for (const FileRecord &r : files_) {
    if (r.type != I_FILE_CONF) continue;
    // Through the walk: the file's folder may belong to a service user.
    if (!replace_vars_in_installed(doc_.get(), install_path_.c_str(), r.destination, err_,
                                   errlen_)) {
      i_debuglog("%s(): i_config_replacevars failed: %s\r\n", kLogSource, err_);
      return false;
    }
  }
  return true;
}

// What the run writes at a configuration file is recorded durably before it
// is put in place: a later run tells the administrator's file by it.
void InstallRun::note_config_files() {
  std::set<std::string> configs;
  const auto add = [&configs, this](MXML_NODE *doc, const char *pkgdir) {
    char ignored[256] = "";
    if (auto list = file_list(doc, install_path_.c_str(), pkgdir, ignored, sizeof ignored,
                              Listed::kConfigs))
      for (const FileRecord &r : *list) configs.insert(r.destination);
  };
  add(doc_.get(), pkgdir_);
  if (upgrade()) {
    char ignored[256] = "";
    Document prev(i_install_read_pkgxml(prevdir_, ignored, sizeof ignored));
    if (prev) add(prev.get(), prevdir_);
  }
  journal_.add_config_files(configs);
}

void InstallRun::shortcuts_and_keys() {
  i_update_statusbar("InstallPackage: creating shortcuts", 90);
  create_shortcuts(doc_.get(), install_path_.c_str());
  i_update_statusbar("InstallPackage: creating regkeys", 92);
  check_regkeys(doc_.get(), install_path_.c_str());
}

int InstallRun::run(const char *install_path, char **installed_path, int skip_eula) {
  i_update_statusbar("InstallPackage: initialize", 0);
  if (installed_path) *installed_path = nullptr;
  doc_.reset(i_install_read_pkgxml(pkgdir_, err_, errlen_));
  if (!doc_) return 0;

  i_update_statusbar("InstallPackage: read package information", 5);
  if (!skip_eula) {
    const i_globals_t *globals = i_global();
    if (globals && globals->accept_eulas) {
      i_debuglog("**INFO**: EULA skipped as per command-line option\r\n");
    } else if (!i_install_showeula(doc_.get(), pkgdir_)) {
      put_message(err_, errlen_, "User declined EULA");
      return 0;
    }
  }
  if (!choose_install_path(install_path)) return 0;

  i_update_statusbar("InstallPackage: loading package module", 10);
  if (!module_.load(pkgdir_, err_, errlen_)) {
    i_debuglog("%s(): i_load_module failed: %s\r\n", kLogSource, err_);
    return 0;
  }
  package_xml_ = fix_path(std::string(pkgdir_ ? pkgdir_ : "") + "/package.xml");
  new_version_.reset(i_productversion_fromxml(doc_.get()));
  if (upgrade()) {
    char ignored[256];
    Document prev(i_install_read_pkgxml(prevdir_, ignored, sizeof ignored));
    if (prev) old_version_.reset(i_productversion_fromxml(prev.get()));
  }
  i_package_module *table = module_.table();
  // Every change to the installed files is recorded in the work folder
  // before it is made.
  if (!start_run_journal(journal_, attached_, workdir_, err_, errlen_)) return 0;
  if (upgrade()) journal_.set_incoming(pkgdir_ ? pkgdir_ : "");
  note_config_files();

  i_update_statusbar("InstallPackage: running preinstall", 20);
  if (!call(table ? table->pre_install : nullptr)) {
    i_debuglog("%s(): i_pre_install failed: %s\r\n", kLogSource, err_);
    return 0;
  }
  const char *path = install_path_.c_str();
  if (upgrade()) {
    i_update_statusbar("InstallPackage: backing up old config files", 30);
    if (!i_backupconfigs(prevdir_, workdir_, path, err_, errlen_)) {
      undo_pre_install();
      return 0;
    }
    i_update_statusbar("InstallPackage: uninstalling old program files", 40);
    Document prev(i_install_read_pkgxml(prevdir_, err_, errlen_));
    // Some of the previous files may be gone: they go back, and so do the
    // configuration backups, or the package's defaults would stand in for
    // the administrator's files.
    if (!prev || !i_uninstall_files(prev.get(), path, prevdir_, tmpdir_, err_, errlen_))
      return fail_with_rollback();
  }
  if (!add_accounts()) {
    // An upgrade has removed the previous files by now: put them back.
    if (upgrade()) return fail_with_rollback();
    return 0;
  }
  i_update_statusbar("InstallPackage: installing files", 70);
  auto listed = file_list(doc_.get(), path, pkgdir_, err_, errlen_);
  if (listed) files_ = std::move(*listed);
  if (!listed || !install_listed_files(doc_.get(), path, pkgdir_, files_, err_, errlen_)) {
    i_debuglog("%s(): i_doinstall_files failed: %s\r\n", kLogSource, err_);
    return fail_with_rollback();
  }
  i_update_statusbar("InstallPackage: fixing config files", 80);
  if (!fix_config_files()) return fail_with_rollback();
  if (upgrade()) {
    i_update_statusbar("InstallPackage: merging previous configs", 85);
    if (!merge_previous_configs(pkgdir_, prevdir_, tmpdir_, workdir_, path, err_, errlen_)) {
      i_debuglog("%s(): i_merge_configs failed: %s\r\n", kLogSource, err_);
      return fail_with_rollback();
    }
  }
  shortcuts_and_keys();
  // What the run changed is on the disk before the module's step and before
  // the journal and the backups go.
  if (!journal_.make_durable(install_path_)) {
    put_message(err_, errlen_, "unable to sync the changes in %s: %s", path, std::strerror(errno));
    return fail_with_rollback();
  }

  i_update_statusbar("InstallPackage: running post-install", 95);
  if (!call(table ? table->post_install : nullptr)) {
    i_debuglog("%s(): i_post_install failed: %s\r\n", kLogSource, err_);
    if (table && table->undo_post_install) {
      undo_err_[0] = '\0';
      if (!table->undo_post_install(package_xml_.c_str(), pkgdir_, tmpdir_, workdir_, path, mode_,
                                    &state_, new_version_.get(), old_version_.get(), undo_err_,
                                    sizeof undo_err_))
        i_message_box(undo_err_);
    }
    return fail_with_rollback();
  }
  if (installed_path) *installed_path = i_strdup(path);
  const i_globals_t *globals = i_global();
  if (!(globals && globals->skip_readme)) i_install_showreadme(doc_.get(), path);
  module_.close();
  i_update_statusbar("InstallPackage: installation complete", 100);
  return 1;
}

}  // namespace
}  // namespace korvane::pkg

extern "C" int i_install_package(const char *pkgdir, const char *prevdir, const char *tmpdir,
                                 const char *workdir, const char *install_path, int mode,
                                 char **installed_path, int skip_eula, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    // Also when a self-installation or a module calls the sequence itself.
    const korvane::HangupIgnored hangup;
    korvane::pkg::InstallRun run(pkgdir, prevdir, tmpdir, workdir, mode, err, errlen);
    return run.run(install_path, installed_path, skip_eula);
  });
}
