#include "installer/selfinstall/work_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "installer/common/common_internal.h"
#include "installer/db/work_directories.h"
#include "installer/operations/operations_internal.h"
#include "installer_common.h"
#include "platform/file_safety.h"
#include "platform/folder_walk.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"
#include "platform/user_text.h"

namespace korvane::self {
namespace {

// Whether the folder holds a folder of the effective user's: in a folder of
// another user's, only root (an earlier run) made it.
bool holds_folders_of_ours(const std::string &path) {
  const UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return false;
  for (const FolderEntry &e : entries_at(folder.get()).value_or(std::vector<FolderEntry>{})) {
    struct stat st {};
    if (::fstatat(folder.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      return true;
  }
  return false;
}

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
  // What it holds may be the only copy of an unfinished run's files: the
  // advice keeps it. A shared folder such as /var/tmp keeps its mode. (The
  // start-up's message has room for little more than the folder's name.)
  if (fault == SafetyFault::kWritable)
    return text + ": an administrator must chmod 700 it, or name a folder of root's alone in "
                  "installer.xml if others share it";
  if (fault == SafetyFault::kOwner) {
    text += " but by " + user_text(st.st_uid);
    if (holds_folders_of_ours(path))
      return text + ": it holds the installer's folders: an administrator must chown root:root "
                    "and chmod 700 it";
  }
  return text + ": an administrator must remove it";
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
