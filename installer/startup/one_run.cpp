// One installer run at a time: two runs on one installer.xml would each
// record the same product, or one would remove files the other records.
#include "installer/db/installer_xml.h"
#include "installer/operations/operations_internal.h"
#include "installer/startup/startup_steps.h"
#include "installer_common.h"
#include "platform/run_lock.h"

namespace korvane::startup {

bool take_run_lock(std::string &message) {
  const std::string xml = db::installer_xml_path();
  const std::string folder = folder_of(xml);
  // The very first run finds no folder yet; the self-installation puts
  // installer.xml into the same one.
  if (!i_directory_exist(folder.c_str()) && !i_mkdir(folder.c_str())) {
    message = "unable to create " + folder;
    return false;
  }
  const std::string lock = folder + "/installer.lock";
  std::string err;
  switch (hold_run_lock(lock, err)) {
    case RunLockResult::kHeld:
      return true;
    case RunLockResult::kBusy:
      message = "Another installer run is in progress";
      return false;
    case RunLockResult::kHeldByOthers:
      message = "the lock file " + lock +
                " was open to other users, and a process holds it: an administrator must end "
                "the process that holds it or remove the file";
      return false;
    case RunLockResult::kFailed:
      break;
  }
  message = "unable to lock " + lock + ": " + err;
  return false;
}

}  // namespace korvane::startup
