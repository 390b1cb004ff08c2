#include "installer/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "installer_common.h"
#include "platform/copy_bytes.h"
#include "platform/file_safety.h"
#include "platform/folder_removal.h"
#include "platform/folder_walk.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"

namespace korvane::pkg {

bool ensure_private_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return check_path(path, {FileKind::kDirectory, FileOwner::kUs, true}) == SafetyFault::kNone;
}

bool make_work_folder(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0) {
    // A folder already there is another program's unless our marker says it
    // is ours: marking it would hand it, and what it holds, to the clean-up.
    if (errno != EEXIST) return false;
    if (is_work_folder(path)) return true;
    errno = EEXIST;
    return false;
  }
  if (check_path(path, {FileKind::kDirectory, FileOwner::kUs, true}) != SafetyFault::kNone)
    return false;
  UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return false;
  return UniqueFd(openat(folder.get(), kWorkMarker,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
      .get() >= 0;
}

namespace {

// A marked folder of ours, cleared for reuse through descriptors: the marker
// is checked on the folder opened, and what goes is what was checked,
// whatever a name above it is swapped for meanwhile. False for anything
// else of that name, which stays.
bool remove_marked_folder(const std::string &path) {
  const UniqueFd parent(open_folder_itself(folder_of(path)));
  if (!parent) return false;
  const std::string name = base_name(path);
  const UniqueFd folder(
      openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder || !is_work_folder_at(folder.get())) return false;
  return remove_folder_at(parent.get(), name, folder.get(), path,
                          [](const std::string &left, bool) {
                            i_debuglog("unable to remove %s\r\n", left.c_str());
                          });
}

}  // namespace

bool make_free_work_folder(std::string &dir) {
  const std::string wanted = dir;
  // The folder above may be shared: only a marked folder of ours (one a
  // killed run left) is cleared under the name; anything else there stays,
  // and the next free name is taken, as work folders' names are.
  for (int n = 0; n < INT_MAX; ++n) {
    const std::string candidate = n == 0 ? wanted : wanted + "-" + std::to_string(n);
    struct stat st {};
    if (lstat(candidate.c_str(), &st) == 0) {
      if (!remove_marked_folder(candidate)) {
        i_debuglog("leaving %s, not a working folder of ours\r\n", candidate.c_str());
        continue;
      }
    } else if (errno != ENOENT) {
      return false;
    }
    if (!make_work_folder(candidate)) {
      if (errno == EEXIST) continue;
      return false;
    }
    dir = candidate;
    return true;
  }
  return false;
}

bool is_work_folder(const std::string &path) {
  UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder && is_work_folder_at(folder.get());
}

bool is_work_folder_at(int folder) {
  const SafetyRule folder_rule{FileKind::kDirectory, FileOwner::kUs, false};
  const SafetyRule marker_rule{FileKind::kRegular, FileOwner::kUs, true};
  struct stat folder_st {}, marker_st {};
  return fstat(folder, &folder_st) == 0 &&
         check_status(folder_st, folder_rule) == SafetyFault::kNone &&
         fstatat(folder, kWorkMarker, &marker_st, AT_SYMLINK_NOFOLLOW) == 0 &&
         check_status(marker_st, marker_rule) == SafetyFault::kNone;
}

void unmark_work_folder(const std::string &path) { unlink((path + "/" + kWorkMarker).c_str()); }

void remove_empty_work_folder(const std::string &path) {
  unlink((path + "/" + kWorkMarker).c_str());
  rmdir(path.c_str());
}

bool copy_to_new_file(const std::string &src, const std::string &dst) {
  UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  return copy_to_new_file(in.get(), dst);
}

bool copy_to_new_file(int in, const std::string &dst) {
  std::string why;
  return copy_to_private_file(in, dst, false, why);
}

bool copy_to_private_file(int in, const std::string &dst, bool replace, std::string &why) {
  const auto failed = [&why](const std::string &reason) {
    why = reason;
    return false;
  };
  const auto system_error = [&failed] { return failed(std::strerror(errno)); };
  // Written beside it and linked or renamed into place: a run killed during
  // the copy leaves no part of a file under the name (a later run takes a
  // backup found there as whole).
  std::string temporary = dst + ".XXXXXX";
  UniqueFd out(mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) return system_error();
  struct Unlink {
    const std::string &path;
    ~Unlink() {
      const int saved = errno;
      unlink(path.c_str());
      errno = saved;
    }
  } unlink_temporary{temporary};
  struct stat st {};
  if (fstat(in, &st) != 0) return system_error();
  if (auto fault = copy_bytes(in, out.get(), st.st_size)) return failed(fault->message);
  if (fsync(out.get()) != 0 || close(out.release()) != 0) return system_error();
  if (replace ? rename(temporary.c_str(), dst.c_str()) != 0
              : link(temporary.c_str(), dst.c_str()) != 0)
    return system_error();
  return true;
}

bool sync_folder(const std::string &path) {
  const UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder's names are its data.
  return folder && fdatasync(folder.get()) == 0;
}

}  // namespace korvane::pkg
