#include "installer/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "installer_common.h"
#include "platform/copy_bytes.h"
#include "platform/file_safety.h"
#include "platform/folder_removal.h"
#include "platform/folder_walk.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace korvane::pkg {

bool ensure_private_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return check_path(path, {FileKind::kDirectory, FileOwner::kUs, true}) == SafetyFault::kNone;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void log_left(const std::string &left, bool) {
  i_debuglog("unable to remove %s\r\n", left.c_str());
}

// A private file of `text` in the open folder, synced when it says something.
bool write_marker(int folder, const MarkerFile &m) {
  UniqueFd out(openat(folder, m.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
  if (!out) return false;
  return m.text.empty() || (write_all(out.get(), m.text) && fsync(out.get()) == 0);
}

// Gives the folder `from` of `parent` the name `to`, never over anything.
bool rename_into_place(int parent, const std::string &from, const std::string &to) {
  if (renameat2(parent, from.c_str(), parent, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the name was free a moment ago, and
  // only a run holding the run lock makes working folders.
  struct stat st {};
  if (fstatat(parent, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(parent, from.c_str(), parent, to.c_str()) == 0;
}

}  // namespace

bool make_work_folder(const std::string &path, const std::vector<MarkerFile> &markers) {
  const UniqueFd parent(open_folder_itself(folder_of(path)));
  if (!parent) return false;
  const std::string name = base_name(path);
  struct stat st {};
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A folder already there is another program's unless our marker says it
    // is ours: marking it would hand it, and what it holds, to the clean-up.
    const UniqueFd there(openat(parent.get(), name.c_str(), kFolderFlags));
    if (there && is_work_folder_at(there.get())) return true;
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  std::string temporary;
  if (!make_new_folder_at(parent.get(), kWorkTemporary, temporary)) return false;
  const UniqueFd folder(openat(parent.get(), temporary.c_str(), kFolderFlags));
  bool made = folder && write_marker(folder.get(), {kWorkMarker, ""});
  for (const MarkerFile &m : markers) made = made && write_marker(folder.get(), m);
  made = made && fsync(folder.get()) == 0 &&
         rename_into_place(parent.get(), temporary, name);
  if (made) {
    fsync(parent.get());
    return true;
  }
  const int saved = errno;
  if (folder)
    remove_folder_at(parent.get(), temporary, folder.get(), path, log_left, {"", kWorkMarker});
  else
    unlinkat(parent.get(), temporary.c_str(), AT_REMOVEDIR);
  errno = saved;
  return false;
}

bool make_free_work_folder(std::string &dir) {
  const std::string wanted = dir;
  // The folder above may be shared: only a marked folder of ours (one a
  // killed run left) is cleared under the name; anything else there stays,
  // and the next free name is taken, as work folders' names are.
  for (int n = 0; n < INT_MAX; ++n) {
    const std::string candidate = n == 0 ? wanted : wanted + "-" + std::to_string(n);
    struct stat st {};
    if (lstat(candidate.c_str(), &st) == 0) {
      if (!remove_work_folder(candidate)) {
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
  UniqueFd folder(open(path.c_str(), kFolderFlags));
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

bool is_abandoned_temporary_at(const std::string &name, int folder) {
  struct stat st {};
  if (name.rfind(kWorkTemporary, 0) != 0 || fstat(folder, &st) != 0 ||
      check_status(st, {FileKind::kDirectory, FileOwner::kUs, false}) != SafetyFault::kNone)
    return false;
  const auto entries = entries_at(folder);
  return entries && entries->empty();
}

bool remove_work_folder(const std::string &path) {
  const UniqueFd parent(open_folder_itself(folder_of(path)));
  if (!parent) return false;
  const std::string name = base_name(path);
  const UniqueFd folder(openat(parent.get(), name.c_str(), kFolderFlags));
  if (!folder || !is_work_folder_at(folder.get())) return false;
  return remove_work_folder_at(parent.get(), name, folder.get(), path);
}

bool remove_work_folder_at(int parent, const std::string &name, int folder,
                           const std::string &path) {
  // Aside first, over an empty folder made for the purpose: a removal cut
  // short never leaves an unmarked folder under a name a run looks for.
  std::string gone = name;
  std::string aside;
  if (name.rfind(kWorkTemporary, 0) != 0 && make_new_folder_at(parent, kWorkTemporary, aside)) {
    if (renameat(parent, name.c_str(), parent, aside.c_str()) == 0)
      gone = aside;
    else
      unlinkat(parent, aside.c_str(), AT_REMOVEDIR);
  }
  return remove_folder_at(parent, gone, folder, path, log_left, {kJournalFile, kWorkMarker});
}

void remove_empty_work_folder(const std::string &path) { remove_work_folder(path); }

namespace {

bool copy_beside(int in, const std::string &dst, bool replace, bool sync, std::string &why) {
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
  if ((sync && fsync(out.get()) != 0) || close(out.release()) != 0) return system_error();
  if (replace ? rename(temporary.c_str(), dst.c_str()) != 0
              : link(temporary.c_str(), dst.c_str()) != 0)
    return system_error();
  return true;
}

}  // namespace

bool copy_to_new_file(int in, const std::string &dst) {
  std::string why;
  return copy_beside(in, dst, false, false, why);
}

bool copy_to_new_file(const std::string &src, const std::string &dst, std::string &why) {
  UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    why = std::strerror(errno);
    return false;
  }
  return copy_beside(in.get(), dst, false, false, why);
}

bool copy_to_private_file(int in, const std::string &dst, bool replace, std::string &why) {
  return copy_beside(in, dst, replace, true, why);
}

bool sync_folder(const std::string &path) {
  const UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder's names are its data.
  return folder && fdatasync(folder.get()) == 0;
}

}  // namespace korvane::pkg
