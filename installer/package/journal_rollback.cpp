#include "installer/package/journal_rollback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "installer/package/config_backup.h"
#include "installer/package/destination_walk.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"
#include "platform/copy_bytes.h"
#include "platform/unique_fd.h"

namespace korvane::pkg {
namespace {

// Where the content of each removed file is: the package folder's file, or
// for a configuration file the backup the run made of it.
struct Source {
  std::string path;
  bool backup = false;
};
std::map<std::string, Source> contents(const char *origin, const std::string &workdir,
                                       const char *install_path) {
  std::map<std::string, Source> out;
  if (!origin) return out;
  char err[256] = "";
  Document doc(i_install_read_pkgxml(origin, err, sizeof err));
  if (doc)
    if (auto files = file_list(doc.get(), install_path, origin, err, sizeof err))
      for (const FileRecord &f : *files)
        if (f.type != I_FILE_DIR) out[fix_path(f.destination)] = {f.source, false};
  if (auto backups = backup_list(origin, workdir.c_str(), install_path, err, sizeof err,
                                 Listed::kConfigs))
    for (const BackupRecord &b : backups->records)
      if (::access(b.backup.c_str(), F_OK) == 0) out[fix_path(b.installed)] = {b.backup, true};
  if (err[0]) i_debuglog("%s(): rollback sources: %s\r\n", kLogSource, err);
  return out;
}

bool set_owner_and_mode(int fd, const JournalEntry &e) {
  // Owner before mode: chown clears the set-id bits.
  return ::fchown(fd, e.uid, e.gid) == 0 && ::fchmod(fd, e.mode) == 0;
}

bool put_back_folder(DestinationWalk &walk, const std::string &path, const JournalEntry &e) {
  WalkFault fault;
  auto place = walk.place(path, true, fault);
  if (!place) return false;
  if (::mkdirat(place->folder, place->name.c_str(), 0700) != 0 && errno != EEXIST) return false;
  UniqueFd dir(::openat(place->folder, place->name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now {};
  if (!dir || ::fstat(dir.get(), &now) != 0) return false;
  // Never removed (or on a read-only mount): nothing to change.
  if ((now.st_mode & 07777) == e.mode && now.st_uid == e.uid && now.st_gid == e.gid) return true;
  return set_owner_and_mode(dir.get(), e);
}

// A file put back from its configuration backup (`from_backup`) is on the
// disk before its rename and its name after: until then the backup is the
// only copy of the administrator's file.
bool put_back_file(DestinationWalk &walk, const std::string &path, const JournalEntry &e,
                   const std::string &source, bool from_backup) {
  WalkFault fault;
  auto place = walk.place(path, true, fault);
  if (!place) return false;
  struct stat now {};
  if (::fstatat(place->folder, place->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
    // Never removed (the removal failed): as the run found it.
    if (!S_ISDIR(now.st_mode) && identity_of(now) == e.found) return true;
    if (S_ISDIR(now.st_mode)) return false;
  }
  if (source.empty()) return false;
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat in_st {};
  if (!in || ::fstat(in.get(), &in_st) != 0 || !S_ISREG(in_st.st_mode)) return false;
  NewFileBeside out(place->folder, place->name);
  if (out.fd() < 0) return false;
  if (auto copy_fault = copy_bytes(in.get(), out.fd(), in_st.st_size)) {
    i_debuglog("%s(): putting back %s: %s\r\n", kLogSource, path.c_str(),
               copy_fault->message.c_str());
    return false;
  }
  return set_owner_and_mode(out.fd(), e) && (!from_backup || ::fdatasync(out.fd()) == 0) &&
         out.commit() && (!from_backup || ::fdatasync(place->folder) == 0);
}

// The errors of a path that is not there (and cannot be: a name too long).
bool not_there(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

// What the run made goes; a folder that holds something else stays.
bool take_away(DestinationWalk &walk, const std::string &path, const JournalEntry &e) {
  WalkFault fault;
  auto place = walk.place(path, false, fault);
  if (!place) return !fault.link && not_there(errno);
  if (e.folder) {
    // Looked up first: a read-only file system answers EROFS, not ENOENT,
    // for a folder that was never made.
    struct stat now {};
    if (::fstatat(place->folder, place->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
      return not_there(errno);
    if (!S_ISDIR(now.st_mode)) return true;  // not a folder the run made
    if (::unlinkat(place->folder, place->name.c_str(), AT_REMOVEDIR) == 0 || not_there(errno))
      return true;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
    i_debuglog("%s(): leaving %s, which holds other files\r\n", kLogSource, path.c_str());
    return true;
  }
  struct stat now {};
  if (::fstatat(place->folder, place->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return not_there(errno);
  if (S_ISDIR(now.st_mode)) return true;  // not a file the run made
  if (!e.still_ours(now)) {
    // Someone put a file of their own there since.
    i_debuglog("%s(): leaving %s, which is not a file a run of ours wrote\r\n", kLogSource,
               path.c_str());
    return true;
  }
  return ::unlinkat(place->folder, place->name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace

Rollback roll_back_run(FileJournal &journal, const char *install_path, const char *origin) {
  const JournalView view = read_journal(journal.workdir(), install_path ? install_path : "");
  if (!view.trusted()) return {journal.recorded(), journal_refusal(view, journal.workdir())};
  const auto sources = contents(origin, journal.workdir(), install_path);
  std::vector<std::string> folders_back, files, made_folders;
  for (const std::string &path : view.order) {
    const JournalEntry &e = view.entries.at(path);
    if (!e.changed) continue;
    if (e.folder && e.existed)
      folders_back.push_back(path);
    else if (e.folder)
      made_folders.push_back(path);
    else
      files.push_back(path);
  }
  // Folders before the files in them; made folders once emptied, deepest first.
  std::sort(folders_back.begin(), folders_back.end());
  std::sort(made_folders.rbegin(), made_folders.rend());
  DestinationWalk walk(install_path);
  std::vector<std::string> failed, done_paths;
  const auto settle = [&](const std::string &path, bool done) {
    if (done) {
      done_paths.push_back(path);
      return;
    }
    i_debuglog("%s(): unable to put back %s: %s\r\n", kLogSource, path.c_str(), std::strerror(errno));
    failed.push_back(path);
  };
  for (const std::string &path : folders_back)
    settle(path, put_back_folder(walk, path, view.entries.at(path)));
  for (const std::string &path : files) {
    const JournalEntry &e = view.entries.at(path);
    const auto source = sources.find(path);
    const Source from = source == sources.end() ? Source{} : source->second;
    settle(path, e.existed ? put_back_file(walk, path, e, from.path, from.backup)
                           : take_away(walk, path, e));
  }
  for (const std::string &path : made_folders) settle(path, take_away(walk, path, view.entries.at(path)));
  // A path is recorded as put back once what was put back is on the disk:
  // a later run takes a path put back for the administrator's.
  const std::string install = install_path ? install_path : "";
  if (!journal.make_durable(install)) {
    i_debuglog("%s(): unable to sync what was put back in %s: %s\r\n", kLogSource,
               install.c_str(), std::strerror(errno));
    failed.push_back(install);
    return {failed, ""};
  }
  for (const std::string &path : done_paths) journal.put_back(path);
  return {failed, ""};
}

namespace {

// "LIST (advice)" of paths a rollback did not put back.
std::string not_put_back_text(const std::vector<std::string> &paths,
                              const std::string &install_path, bool installed) {
  std::string list;
  for (const std::string &p : paths) list += (list.empty() ? "" : ", ") + p;
  const std::string advice =
      installed ? "the product in " + install_path +
                      " is incomplete: reinstall it once the cause is mended"
                : "the product is not installed: remove them or install it again once the "
                  "cause is mended";
  return list + " (" + advice + ")";
}

}  // namespace

void add_not_put_back(char *err, std::size_t errlen, const std::vector<std::string> &paths,
                      const std::string &install_path, bool installed) {
  const std::string first = err ? err : "";
  if (paths.empty()) {
    // Everything is back: the administrator learns that nothing is to mend
    // but the cause.
    if (installed)
      put_message(err, errlen, "%s; the product in %s is unchanged", first.c_str(),
                  install_path.c_str());
    return;
  }
  put_message(err, errlen, "%s; the rollback could not put back: %s", first.c_str(),
              not_put_back_text(paths, install_path, installed).c_str());
}

void add_rollback_outcome(char *err, std::size_t errlen, const Rollback &outcome,
                          const std::string &install_path, bool installed) {
  if (outcome.refused.empty()) {
    add_not_put_back(err, errlen, outcome.not_put_back, install_path, installed);
    return;
  }
  // Never "unchanged": nothing is known of what the runs changed but what
  // this one recorded.
  const std::string first = err ? err : "";
  const std::string changed =
      outcome.not_put_back.empty()
          ? ""
          : "; not put back: " + not_put_back_text(outcome.not_put_back, install_path, installed);
  put_message(err, errlen, "%s; the rollback put back nothing: %s%s", first.c_str(),
              outcome.refused.c_str(), changed.c_str());
}

}  // namespace korvane::pkg
