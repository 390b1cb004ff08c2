// The start-up checks, in the order the program runs them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/db/installer_xml.h"
#include "installer/operations/leftovers.h"
#include "installer/selfinstall/self_package.h"
#include "installer/selfinstall/self_work_folder.h"
#include "installer/selfinstall/work_folders.h"
#include "installer/startup/startup_steps.h"
#include "installer_common.h"
#include "installer_init.h"

namespace {

using korvane::db::put_error;

// These are the installer's platform and version as recorded in installer.xml.
struct RecordedInstaller {
  std::string os_type, arch, ext;
  int version[3] = {0, 0, 0};
};

// The versions are compared by major, then minor, then release: {1,2,9} against {1,3,0} gives -1.
int compare_version(const int (&a)[3], const int (&b)[3]) {
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// The first platform mismatch, found value first; empty when all match.
std::string platform_mismatch(const RecordedInstaller &r) {
  // The OS type is checked first, then the architecture, then ext; only the first mismatch is
  // reported.
  char msg[512] = "";
  if (i_strcasecmp(r.os_type.c_str(), "MacOSX") != 0)
    std::snprintf(msg, sizeof msg, "ostype mismatch (%s != %s)", r.os_type.c_str(), "MacOSX");
  else if (i_strcasecmp(r.arch.c_str(), "ppc") != 0)
    std::snprintf(msg, sizeof msg, "arch mismatch (%s != %s)", r.arch.c_str(), "ppc");
  else if (i_strcasecmp(r.ext.c_str(), "") != 0)
    std::snprintf(msg, sizeof msg, "ext mismatch ('%s' != '%s')", r.ext.c_str(), "");
  return msg;
}

// With no begin-prompt file, the run goes on. An unreadable file shows a message and the run also
// goes on. Only a "Yes" answer (1) to the file's text continues.
bool begin_prompt_declined() {
  const char *file = i_global()->begin_prompt;
  if (!file) return false;
  char err[256] = "";
  size_t len = 0;
  char *text = i_read_file(file, &len, err, sizeof err);
  if (!text) {
    i_message_box_quiet(2, "BeginPrompt File does not exist");
    return false;
  }
  const int yes = i_yesno_box(text, "Yes", "No");
  std::free(text);
  return yes != 1;
}

}  // namespace

extern "C" int i_init_installer(int argc, char **argv, char *err, size_t errlen) {
  korvane::startup::ignore_signals();
  // A non-root run either exits inside this call with the privileged copy's status or with 1, so
  // everything below runs as root.
  korvane::startup::ensure_administrator(argc, argv);
  // Only the run that works as root holds the lock: a parent that started a
  // privileged copy waits for it without the lock.
  std::string lock_message;
  if (!korvane::startup::take_run_lock(lock_message)) {
    put_error(err, errlen, lock_message);
    return I_INIT_FAILED;
  }
  if (begin_prompt_declined()) return I_INIT_DECLINED;

  const std::string program = korvane::startup::program_path(argc > 0 ? argv[0] : nullptr);
  // Without installer.xml, nothing is installed yet and the self-installation follows.
  if (!i_file_exist(korvane::db::installer_xml_path().c_str())) {
    i_init_runningfrominstallpath(program.c_str());
    return I_INIT_NOT_INSTALLED;
  }
  std::string message;
  auto doc = korvane::db::load_installer_xml(message);
  if (!doc) {
    put_error(err, errlen, message);
    return I_INIT_FAILED;
  }
  RecordedInstaller recorded;
  // Everything needed is copied out, so the document can be released before the folders and files
  // below are touched.
  recorded.os_type = korvane::db::text_or_empty(doc->base(), "Installer:OSType");
  recorded.arch = korvane::db::text_or_empty(doc->base(), "Installer:Arch");
  recorded.ext = korvane::db::text_or_empty(doc->base(), "Installer:Ext");
  recorded.version[0] = i_atoi(korvane::db::text_or_empty(doc->base(), "Installer:ver_major").c_str());
  recorded.version[1] = i_atoi(korvane::db::text_or_empty(doc->base(), "Installer:ver_minor").c_str());
  recorded.version[2] = i_atoi(korvane::db::text_or_empty(doc->base(), "Installer:ver_release").c_str());
  const std::vector<korvane::self::WorkFolder> folders = korvane::self::work_folders_of(doc->base());
  const bool recorded_installer = korvane::self::installer_recorded(doc->base());
  doc.reset();

  // The version built into this program.
  static constexpr int kOwn[3] = {I_INSTALLER_VERSION_MAJOR, I_INSTALLER_VERSION_MINOR,
                                  I_INSTALLER_VERSION_RELEASE};
  i_init_runningfrominstallpath(program.c_str());
  // An equal version is checked and made ready, a newer recorded version fails, and an older one
  // leads to the upgrade below.
  const int order = compare_version(recorded.version, kOwn);
  if (order == 0) {
    const std::string mismatch = platform_mismatch(recorded);
    if (!mismatch.empty()) {
      put_error(err, errlen, mismatch);
      return I_INIT_FAILED;
    }
    // An installer.xml without an installer record means the self-installation did not finish, so
    // it is reported as not installed.
    if (!recorded_installer) {
      i_debuglog("installer.xml holds no record of the installer: its installation did not "
                 "finish, and is done again\r\n");
      return I_INIT_NOT_INSTALLED;
    }
    // Before anything works in them (the clean-up among the first).
    if (!korvane::self::own_work_folders(folders, false, message)) {
      // The folder check fills message, which is passed on as the reason for the failure.
      put_error(err, errlen, message);
      return I_INIT_FAILED;
    }
    // This may ask about an EGD socket, but it never fails the start-up.
    korvane::startup::check_random_generator();
    korvane::ops::remove_run_leftovers();
    korvane::self::remove_left_self_work_folders();
    return I_INIT_READY;
  }
  // A program older than the recorded installer is refused rather than downgrading it.
  if (order > 0) {
    char msg[512];
    std::snprintf(msg, sizeof msg,
                  "The version of the installer you currently have installed (%d.%d.%d), is "
                  "newerThan the version of the installer you are trying to run (%d.%d.%d)",
                  recorded.version[0], recorded.version[1], recorded.version[2], kOwn[0], kOwn[1],
                  kOwn[2]);
    put_error(err, errlen, msg);
    return I_INIT_FAILED;
  }
  // On failure, upgrade_installer writes its reason into err; the install path is recorded again
  // after the upgrade.
  const int upgraded = korvane::self::upgrade_installer(program.c_str(), err, errlen);
  i_init_runningfrominstallpath(program.c_str());
  return upgraded ? I_INIT_UPGRADED : I_INIT_FAILED;
}
