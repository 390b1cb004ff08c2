// Combined upgrade and reinstall: fetch the installed version's archive and
// the target's, upgrade, record, and drop the pair that is no longer needed.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "i_globals.h"
#include "i_gui.h"
#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/operations/combined_internal.h"
#include "installer/operations/operations_internal.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "platform/path_checks.h"

using namespace korvane::ops;

namespace {

bool same(const int a[3], const int b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Two versions whose archives have the same file name: fetching the new one
// would overwrite the installed version's pair, and deleting "the old pair"
// afterwards would delete the new one. The installed pair is set aside under
// a private name while the new one is fetched, and only put back when the
// names differ or the upgrade fails.
class SetAsidePair {
 public:
  explicit SetAsidePair(std::string archive) : archive_(std::move(archive)) {
    moved_ = std::rename(archive_.c_str(), aside().c_str()) == 0;
    if (moved_) std::rename((archive_ + ".md5").c_str(), (aside() + ".md5").c_str());
  }
  std::string aside() const { return archive_ + ".previous"; }
  bool moved() const { return moved_; }
  // Puts the installed version's pair back under its name.
  void restore() {
    if (!moved_) return;
    std::rename(aside().c_str(), archive_.c_str());
    std::rename((aside() + ".md5").c_str(), (archive_ + ".md5").c_str());
    moved_ = false;
  }
  // The installed version's pair is no longer needed.
  void discard() {
    if (!moved_) return;
    delete_archive_pair(aside());
    moved_ = false;
  }
  ~SetAsidePair() { restore(); }

 private:
  std::string archive_;
  bool moved_ = false;
};

bool ask_refetch() {
  // Unattended runs (quiet level 1 and up) never wait for this question.
  if (i_global()->quiet >= 1) return false;
  return i_yesno_box("Would you like to re-fetch the installation packages for this reinstall?",
                     "Yes", "No") != 0;
}

bool combined_upgrade(const Source &source, i_license_list *rows, int index, const int target[3],
                      std::string &message) {
  const i_license_list &row = rows[index];
  i_debuglog("Starting package upgrade of '%s'\r\n", row.product ? row.product : "");
  std::string archive_dir;
  if (!archive_directory(archive_dir, message)) {
    if (archive_dir.empty()) i_debuglog("%s", ("package upgrade failed marchpath NULL : " + message + "\r\n").c_str());
    return false;
  }
  char err[kOperationMessage] = "";

  const bool reinstall = same(target, row.installed_version);
  // A kept name is a file name of the archive directory and nothing else,
  // by the rule its download was held to.
  if (reinstall && row.radiv_name && korvane::is_plain_file_name(row.radiv_name, korvane::PlainNameUse::kFileAndUrl)) {
    const std::string kept = archive_dir + "/" + row.radiv_name;
    if (i_file_exist(kept.c_str()) && ask_refetch()) delete_archive_pair(kept);
  }

  StatusBarCloser closer;
  i_update_statusbar("Verifying we have the necessary files", 5);
  i_debuglog("package upgrade: downloading files for version: %d.%d.%d\r\n",
             row.installed_version[0], row.installed_version[1], row.installed_version[2]);
  std::string old_archive;
  if (!fetch_archive(source, rows, index, row.installed_version, old_archive, message)) {
    i_debuglog("package upgrade failed, download march failed: %s\r\n", message.c_str());
    return false;
  }
  std::string new_archive = old_archive;
  std::optional<SetAsidePair> installed_pair;
  if (!reinstall) {
    installed_pair.emplace(old_archive);
    i_debuglog("package upgrade: downloading files for version: %d.%d.%d\r\n", target[0],
               target[1], target[2]);
    if (!fetch_archive(source, rows, index, target, new_archive, message)) {
      i_debuglog("package upgrade failed, download march failed: %s\r\n", message.c_str());
      return false;
    }
    if (new_archive != old_archive) installed_pair->restore();
  }
  const std::string unpack_old =
      installed_pair && installed_pair->moved() ? installed_pair->aside() : old_archive;

  ProductVersion new_pv(row.product, target);
  ProductVersion old_pv(row.product, row.installed_version);
  i_update_statusbar("Upgrading package license", 40);
  i_debuglog("package upgrade: upgrade commencing\r\n");
  if (!i_installer_upgradepackage(unpack_old.c_str(), new_archive.c_str(), old_pv.view(),
                                  new_pv.view(), row.install_path, row.id, row.compname, err,
                                  sizeof err)) {
    message = err;
    i_debuglog("package upgrade: failed: %s\r\n", message.c_str());
    return false;  // both pairs stay; a set-aside one goes back under its name
  }
  append_row_data(row);
  if (!reinstall) {
    if (installed_pair->moved())
      installed_pair->discard();
    else
      delete_archive_pair(old_archive);
  }
  i_update_statusbar("Package upgraded", 100);
  i_debuglog("package upgrade: success\r\n");
  return true;
}

}  // namespace

extern "C" int i_combined_upgrade_package(int online, const char *user, const char *password,
                                          const char *offline_dir, i_license_list *rows, int index,
                                          int major, int minor, int release, char *err,
                                          size_t errlen) {
  if (!rows || index < 0) {
    put(err, errlen, "no such product row");
    return 0;
  }
  const Source source{online, user, password, offline_dir};
  const int target[3] = {major, minor, release};
  std::string message;
  if (combined_upgrade(source, rows, index, target, message)) return 1;
  put(err, errlen, reason_or_log(message));
  return 0;
}
