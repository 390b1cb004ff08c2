// Installing the installer from its own package when installer.xml is
// missing, and upgrading it from that package when the recorded version is
// older.
#include <cstdlib>
#include <cstring>
#include <string>

#include "i_globals.h"
#include "i_installer_db.h"
#include "installer/db/installer_xml.h"
#include "installer/selfinstall/self_package.h"
#include "installer/selfinstall/self_work_folder.h"
#include "installer/selfinstall/work_folders.h"
#include "installer_combined.h"
#include "installer_common.h"
#include "installer_init.h"
#include "installer_package.h"

namespace korvane::self {
namespace {

constexpr const char *kArchiveBase = "korvaneinstaller";
constexpr std::size_t kMessage = 256;

i_productversion version_record(const OwnPackage &package) {
  return {const_cast<char *>(package.product.c_str()), package.version[0], package.version[1],
          package.version[2]};
}

std::string take(char *text) {
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

// The installer's uninstall archive; its result only logs (the archive
// functions do), and the record names whatever name was made.
std::string write_uninstall_archive(const OwnPackage &package) {
  char *name = nullptr;
  i_create_uninstall_marc(package.dir.c_str(), kArchiveBase, I_INSTALLER_VERSION_MAJOR,
                          I_INSTALLER_VERSION_MINOR, I_INSTALLER_VERSION_RELEASE, &name);
  return take(name);
}

void put(char *err, std::size_t errlen, const std::string &message) {
  db::put_error(err, errlen, message);
}

// The installer's own record is what later runs start from: a record that
// could not be written fails the installation or upgrade with its reason.
bool record_written(int ok, const char *reason, char *err, std::size_t errlen) {
  if (ok) {
    i_debuglog("%s(): updated package info succeeded\r\n", kLogSource);
    return true;
  }
  i_debuglog("%s(): updating package info failed: %s\r\n", kLogSource, reason);
  put(err, errlen, reason);
  return false;
}

}  // namespace

int upgrade_installer(const char *program_path, char *err, std::size_t errlen) {
  std::string message;
  const auto package = locate_own_package(program_path, Purpose::upgrade, message);
  if (!package) {
    put(err, errlen, message);
    return 0;
  }
  char msg[kMessage] = "";
  const std::string install_path = take(i_installpath(msg, sizeof msg));
  PrivateWorkFolder work;
  if (!work) {
    put(err, errlen, "unable to create a temporary directory for the upgrade");
    return 0;
  }
  i_debuglog("%s(): upgrading installer\r\n", kLogSource);
  msg[0] = '\0';
  if (!i_install_package(package->dir.c_str(), package->dir.c_str(), work.path().c_str(),
                         work.path().c_str(), install_path.c_str(), 1, nullptr, 0, msg,
                         sizeof msg)) {
    i_debuglog("%s(): upgrading installer failed: %s\r\n", kLogSource, msg);
    put(err, errlen, msg);
    return 0;
  }
  const std::string archive = write_uninstall_archive(*package);
  i_debuglog("%s(): upgrading installer succeeded. updating package info\r\n", kLogSource);
  const i_productversion pv = version_record(*package);
  msg[0] = '\0';
  if (!record_written(i_installer_updatepackageinfo(&pv, "UNKNOWN", -1,
                                                    archive.empty() ? nullptr : archive.c_str(),
                                                    msg, sizeof msg),
                      msg, err, errlen))
    return 0;
  // installer.xml itself was kept with every record; only its version (and
  // any missing element of the installer's own) changes. The version tells
  // the next start that the upgrade is done, so it is written last: a run
  // killed before it upgrades again.
  msg[0] = '\0';
  if (!set_installer_version(*package, msg, sizeof msg)) {
    i_debuglog("%s(): updating installer version failed: %s\r\n", kLogSource, msg);
    put(err, errlen, msg);
    return 0;
  }
  i_create_uninstallentry(package->dir.c_str(), -1, install_path.c_str());
  return 1;
}

}  // namespace korvane::self

using namespace korvane::self;

extern "C" int install_installer(const char *program_path, char *err, size_t errlen) {
  std::string message;
  const auto package = locate_own_package(program_path, Purpose::install, message);
  if (!package) {
    put(err, errlen, message);
    return 0;
  }
  // The working folders the installation will name are made root's before
  // anything is installed; one that someone else made first stops it.
  const korvane::db::XmlDoc shipped = shipped_installer_xml(*package);
  if (shipped && !own_work_folders(work_folders_of(shipped.base()), true, message)) {
    put(err, errlen, message);
    return 0;
  }
  PrivateWorkFolder work;
  if (!work) {
    put(err, errlen, "unable to create a temporary directory for the installation");
    return 0;
  }
  i_debuglog("%s(): installing installer\r\n", kLogSource);
  char msg[kMessage] = "";
  char *installed_path = nullptr;
  const char *path = i_global()->accept_paths ? "forcedefault" : nullptr;
  if (!i_install_package(package->dir.c_str(), nullptr, work.path().c_str(),
                         work.path().c_str(), path, 0, &installed_path, 0, msg, sizeof msg)) {
    i_debuglog("%s(): installing installer failed: %s\r\n", kLogSource, msg);
    put(err, errlen, msg);
    std::free(installed_path);
    return 0;
  }
  const std::string install_path = take(installed_path);
  const std::string archive = write_uninstall_archive(*package);
  i_debuglog("%s(): installing installer succeeded. updating package info\r\n", kLogSource);
  const i_productversion pv = version_record(*package);
  msg[0] = '\0';
  if (!record_written(i_installer_insertpackageinfo(&pv, "UNKNOWN", -1, install_path.c_str(),
                                                    archive.empty() ? nullptr : archive.c_str(),
                                                    msg, sizeof msg),
                      msg, err, errlen))
    return 0;
  i_create_uninstallentry(package->dir.c_str(), -1, install_path.c_str());
  return 1;
}
