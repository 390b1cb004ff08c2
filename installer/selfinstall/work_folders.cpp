#include "installer/selfinstall/work_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "installer/common/common_internal.h"
#include "installer/db/work_directories.h"
#include "installer/operations/operations_internal.h"
#include "installer_common.h"
#include "platform/file_safety.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"
#include "platform/user_text.h"

namespace korvane::self {
namespace {

// What is wrong with the folder and what to do about it, or nothing;
// `missing` tells a folder that is not there. The rule is the one every
// operation checks the folder by (a link is never followed), so that a run
// that starts can work there.
std::optional<std::string> fault_of(const std::string &path, bool &missing) {
  missing = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    missing = errno == ENOENT;
    if (missing) return std::nullopt;
    return std::string("cannot be examined: ") + std::strerror(errno);
  }
  const SafetyFault fault = check_status(st, ops::kWorkFolderRule);
  if (fault == SafetyFault::kNone) return std::nullopt;
  std::string text = "is " + fault_text(fault, ops::kWorkFolderRule);
  if (fault == SafetyFault::kOwner) text += " but by " + user_text(st.st_uid);
  text += ": an administrator must remove it";
  // A shared folder such as /var/tmp itself is not to be removed.
  if (fault == SafetyFault::kWritable) text += ", or name a folder of root's alone in installer.xml";
  return text;
}

bool make_private(const std::string &path) {
  const std::string parent = folder_of(path);
  if (parent != "." && parent != "/" && !i_directory_exist(parent.c_str()) &&
      !i_mkdir(parent.c_str()))
    return false;
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return fd && ::fchown(fd.get(), ::geteuid(), ::getegid()) == 0 && ::fchmod(fd.get(), 0700) == 0;
}

}  // namespace

std::vector<WorkFolder> work_folders_of(MXML_NODE *base) {
  std::vector<WorkFolder> out;
  for (const char *setting : {"TmpPath", "RadivPath", "ArchivePath"}) {
    const std::optional<std::string> path = db::installer_setting(base, setting);
    if (path) out.push_back({setting, fix_path(*path)});
  }
  return out;
}

bool own_work_folders(const std::vector<WorkFolder> &folders, bool make_missing,
                      std::string &message) {
  for (const WorkFolder &f : folders) {
    const std::string named = "working folder " + f.path + " (" + f.setting + ") ";
    bool missing = false;
    std::optional<std::string> fault = fault_of(f.path, missing);
    if (missing && make_missing && !make_private(f.path)) {
      const int made_errno = errno;
      // Someone may have made it in the meantime: what is there now decides.
      fault = fault_of(f.path, missing);
      if (!fault && missing) {
        message = named + "cannot be made: " + std::strerror(made_errno);
        return false;
      }
    }
    if (!fault) continue;
    message = named + *fault;
    return false;
  }
  return true;
}

}  // namespace korvane::self
