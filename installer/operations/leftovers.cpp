#include "installer/operations/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/db/installer_xml.h"
#include "installer/db/work_directories.h"
#include "installer/operations/kept_backups.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/private_files.h"
#include "installer_common.h"
#include "platform/folder_removal.h"
#include "platform/folder_walk.h"
#include "platform/unique_fd.h"

namespace korvane::ops {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// "installer.xml." and the six characters of mkstemp.
bool is_xml_temporary(std::string_view name) {
  const std::string_view stem = "installer.xml.";
  if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The working folder, opened and checked once; nothing when it is missing
// or refused (the start-up check has said why, unless it changed since).
UniqueFd open_work_folder(const std::string &dir) {
  UniqueFd folder(open_folder_itself(dir));
  struct stat st {};
  if (folder && ::fstat(folder.get(), &st) == 0 &&
      check_status(st, kWorkFolderRule) == SafetyFault::kNone)
    return folder;
  if (folder || errno != ENOENT)
    i_debuglog("not cleaning up %s: %s\r\n", dir.c_str(),
               folder ? fault_text(check_status(st, kWorkFolderRule), kWorkFolderRule).c_str()
                      : std::strerror(errno));
  return {};
}

// The name an upgrade's set-aside archive (or its sum) had: "X.previous" and
// "X.previous.md5" were "X" and "X.md5"; empty for any other name.
std::string set_aside_from(std::string_view name) {
  constexpr std::string_view aside = ".previous", sum = ".md5";
  if (name.size() > aside.size() && name.substr(name.size() - aside.size()) == aside)
    return std::string(name.substr(0, name.size() - aside.size()));
  const std::string_view both = ".previous.md5";
  if (name.size() > both.size() && name.substr(name.size() - both.size()) == both)
    return std::string(name.substr(0, name.size() - both.size())) + std::string(sum);
  return "";
}

// An upgrade sets the installed version's archive pair aside while it fetches
// the new one and puts it back or discards it before it ends: a pair still
// aside belongs to a killed run, and is the archive installer.xml names.
void restore_set_aside_archives(const std::string &dir) {
  const UniqueFd folder = open_work_folder(dir);
  if (!folder) return;
  for (const FolderEntry &e : entries_at(folder.get()).value_or(std::vector<FolderEntry>{})) {
    const std::string original = set_aside_from(e.name);
    struct stat st {};
    if (original.empty() ||
        ::fstatat(folder.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (::renameat(folder.get(), e.name.c_str(), folder.get(), original.c_str()) == 0)
      i_debuglog("putting back %s/%s, set aside by an earlier run\r\n", dir.c_str(),
                 original.c_str());
    else
      i_debuglog("unable to put back %s/%s: %s\r\n", dir.c_str(), original.c_str(),
                 std::strerror(errno));
  }
}

}  // namespace

void remove_left_folders(const std::string &dir,
                         const std::function<bool(int folder, const std::string &path)> &left) {
  const UniqueFd work = open_work_folder(dir);
  if (!work) return;
  for (const FolderEntry &e : entries_at(work.get()).value_or(std::vector<FolderEntry>{})) {
    // O_NOFOLLOW | O_DIRECTORY: a link or anything but a folder is passed by.
    const UniqueFd folder(::openat(work.get(), e.name.c_str(), kFolderFlags));
    if (!folder) continue;
    const std::string path = dir + "/" + e.name;
    if (left(folder.get(), path)) remove_work_dir_at(work.get(), e.name, folder.get(), path);
  }
}

void remove_run_leftovers() {
  // Through the folder's descriptor as well: a name swapped above it
  // cannot turn the removal to files of that form elsewhere.
  std::string reached;
  const UniqueFd db_folder(open_folder_at(AT_FDCWD, folder_of(db::installer_xml_path()),
                                          Links::kFollowRootPlaced, false, reached));
  if (db_folder) remove_files_at(db_folder.get(), is_xml_temporary, FileOwner::kUs);

  std::string ignored;
  if (const auto radiv = db::installer_setting("RadivPath", ignored))
    restore_set_aside_archives(fix_path(*radiv));
  remove_left_work_folders();
}

}  // namespace korvane::ops
