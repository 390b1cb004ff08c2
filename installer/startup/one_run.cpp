// One installer run at a time: two runs on one installer.xml would each
// record the same product, or one would remove files the other records.
#include <optional>
#include <string>

#include "installer/db/installer_xml.h"
#include "installer/operations/operations_internal.h"
#include "installer/startup/startup_steps.h"
#include "installer_common.h"
#include "platform/run_lock.h"
#include "platform/user_text.h"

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
  std::optional<LockHolder> holder;
  const RunLockResult result = hold_run_lock(lock, err, holder);
  const std::string who =
      holder ? "process " + std::to_string(holder->pid) + " of user " +
                   (holder->user ? user_text(*holder->user) : std::string("unknown"))
             : "";
  switch (result) {
    case RunLockResult::kHeld:
      return true;
    case RunLockResult::kBusy:
      message = "Another installer run is in progress";
      if (holder) message += ": " + who;
      return false;
    case RunLockResult::kHeldByOthers:
      message = "the lock file " + lock +
                (holder ? " is held by " + who
                        : " was open to other users, and a process holds it") +
                ": an administrator must end the process that holds it or remove the file";
      return false;
    case RunLockResult::kFailed:
      break;
  }
  message = "unable to lock " + lock + ": " + err;
  return false;
}

}  // namespace korvane::startup
