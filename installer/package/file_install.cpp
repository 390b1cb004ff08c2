// Installing and removing the files of a package description.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/c_boundary.h"
#include "i_gui.h"
#include "installer/db/installer_xml.h"
#include "installer/package/change_batch.h"
#include "installer/package/destination_walk.h"
#include "installer/package/file_journal.h"
#include "installer/gui/status_line.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer/package/sequence_steps.h"
#include "installer_common.h"
#include "installer_package.h"
#include "installer_users.h"
#include "platform/copy_bytes.h"
#include "platform/unique_fd.h"

using namespace korvane::pkg;

namespace {

const char *or_empty(const std::optional<std::string> &s) { return s ? s->c_str() : ""; }

// Owner and group names as numbers. One install asks for the same few names
// thousands of times, and each lookup reads the account files.
class AccountIds {
 public:
  int uid(const std::optional<std::string> &name) { return lookup(users_, name, i_getuid); }
  int gid(const std::optional<std::string> &name) { return lookup(groups_, name, i_getgid); }

 private:
  using Table = std::unordered_map<std::string, int>;
  static int lookup(Table &table, const std::optional<std::string> &name, int (*ask)(const char *)) {
    if (!name) return ask(nullptr);
    auto found = table.find(*name);
    if (found == table.end()) found = table.emplace(*name, ask(name->c_str())).first;
    return found->second;
  }
  Table users_, groups_;
};

bool refuse_link(const std::string &path, char *err, size_t errlen) {
  put_refused_link(err, errlen, path);
  return false;
}

// Owner before mode: chown clears the set-id bits on Linux. Both on the
// open descriptor, so that they land on what was just made.
bool set_owner(int fd, const FileRecord &r, AccountIds &ids, char *err, size_t errlen) {
  int uid = ids.uid(r.owner);
  int gid = ids.gid(r.group);
  if ((uid == -1 && gid == -1) || ::fchown(fd, uid_t(uid), gid_t(gid)) != 0) {
    put_message(err, errlen, "unable to change owner/group of %s (%s:%s)", r.destination.c_str(),
                or_empty(r.owner), or_empty(r.group));
    return false;
  }
  return true;
}

void show_status(const char *format, const std::string &path, int percent) {
  // One line per file: not formatted at all when no module will show it.
  if (!korvane::status_line_shown()) return;
  char text[kStatusSize];
  std::snprintf(text, sizeof text, format, path.c_str());
  i_update_statusbar(text, percent);
}

// installer.xml holds every installed product's record. The installer's own
// package may ship it, but a copy over the one in use (or a merge of it)
// would lose those records, so it is installed only when missing.
bool is_installer_xml_in_use(const struct stat &there) {
  struct stat in_use {};
  const std::string path = korvane::db::installer_xml_path();
  return stat(path.c_str(), &in_use) == 0 && there.st_dev == in_use.st_dev &&
         there.st_ino == in_use.st_ino;
}

// A file copied beside its destination, waiting for its batch's records.
struct NewCopy {
  const FileRecord *record;
  Place place;
  std::unique_ptr<NewFileBeside> file;
};

// Installing runs within one walk: each record is reached from the install
// path without following a link.
class Installer {
 public:
  Installer(const char *install_path, const char *pkgdir, char *err, size_t errlen)
      : walk_(install_path, NewFileLeftovers::kRemove),
        package_(real_package_folder(pkgdir)),
        err_(err),
        errlen_(errlen) {}
  bool folder(const FileRecord &r);
  // Copies the file beside its destination and records both; it is put in
  // place with its batch.
  bool file(const FileRecord &r, int percent);
  // Puts the waiting copies in place once their records are on the disk.
  bool put_in_place();

 private:
  std::optional<Place> reach(const FileRecord &r, bool &refused);
  bool copy_failed(const FileRecord &r, const char *reason);
  DestinationWalk walk_;
  std::string package_;
  AccountIds ids_;
  char *err_;
  size_t errlen_;
  Batch<NewCopy> batch_{current_journal()};
};

// The destination's folder; nullopt with errno set, or with the refused
// link's message given.
std::optional<Place> Installer::reach(const FileRecord &r, bool &refused) {
  WalkFault fault;
  auto place = walk_.place(r.destination, true, fault);
  refused = !place && fault.link;
  if (place) return place;
  const int saved = errno;
  if (refused)
    refuse_link(fault.path, err_, errlen_);
  else
    i_debuglog("%s(): unable to reach %s: %s\r\n", kLogSource, fault.path.c_str(), std::strerror(saved));
  errno = saved;
  return std::nullopt;
}

// The journal's record comes before the change it tells of.
bool unrecorded(const std::string &destination, char *err, size_t errlen) {
  put_message(err, errlen, "unable to record the change to %s: %s", destination.c_str(),
              std::strerror(errno));
  return false;
}

bool is_link(int folder, const std::string &name) {
  struct stat st;
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool Installer::folder(const FileRecord &r) {
  bool refused = false;
  auto place = reach(r, refused);
  if (!place) {
    if (!refused) put_message(err_, errlen_, "unable to create directory: %s", r.destination.c_str());
    return false;
  }
  const char *name = place->name.c_str();
  // The folder is made now: a record the step had not made yet goes out at
  // once, with those of the files waiting before it.
  FileJournal *journal = current_journal();
  const bool recorded = !journal || journal->noted(r.destination);
  if (!note_change(place->folder, place->name, r.destination, true) ||
      (!recorded && !journal->flush()))
    return unrecorded(r.destination, err_, errlen_);
  if (journal) journal->changing_in(place->folder);
  if (::mkdirat(place->folder, name, 0777) != 0 && errno != EEXIST) {
    put_message(err_, errlen_, "unable to create directory: %s", r.destination.c_str());
    return false;
  }
  korvane::UniqueFd dir(::openat(place->folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    if (is_link(place->folder, place->name)) return refuse_link(r.destination, err_, errlen_);
    put_message(err_, errlen_, "unable to create directory: %s", r.destination.c_str());
    return false;
  }
  if (!set_owner(dir.get(), r, ids_, err_, errlen_)) return false;
  if (::fchmod(dir.get(), mode_t(r.mode)) != 0) {
    put_message(err_, errlen_, "unable to change permissions on dir: %s", r.destination.c_str());
    return false;
  }
  return true;
}

// The destination and the cause: the source alone does not tell a full disk
// from a missing package file.
bool Installer::copy_failed(const FileRecord &r, const char *reason) {
  i_debuglog("%s(): copying %s: %s\r\n", kLogSource, r.source.c_str(), reason);
  put_message(err_, errlen_, "unable to copy %s to %s: %s", r.source.c_str(), r.destination.c_str(),
              reason);
  return false;
}

// The copy goes to a new file beside the destination and is renamed over it
// once complete and recorded.
bool Installer::file(const FileRecord &r, int percent) {
  show_status("Installing: %s", r.destination, percent);
  bool refused = false;
  auto place = reach(r, refused);
  if (!place) return refused ? false : copy_failed(r, std::strerror(errno));
  const int folder = place->folder;
  struct stat there {};
  const bool found = ::fstatat(folder, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found && errno != ENOENT) return copy_failed(r, std::strerror(errno));
  if (found) {
    if (S_ISLNK(there.st_mode)) return refuse_link(r.destination, err_, errlen_);
    if (S_ISDIR(there.st_mode)) {
      // A folder in the way is the user's, never moved aside for a file.
      put_message(err_, errlen_, "destination is a directory: %s", r.destination.c_str());
      return false;
    }
    if (is_installer_xml_in_use(there)) {
      i_debuglog("%s(): keeping %s, the installer.xml in use\r\n", kLogSource, r.destination.c_str());
      return true;
    }
  }
  // A link in the package is followed, but only to a file inside it.
  korvane::UniqueFd in(::open(r.source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat in_st {};
  if (!in || ::fstat(in.get(), &in_st) != 0) return copy_failed(r, std::strerror(errno));
  if (!open_file_inside(in.get(), package_)) {
    put_message(err_, errlen_, "refused package link: %s", r.source.c_str());
    return false;
  }
  if (!S_ISREG(in_st.st_mode)) return copy_failed(r, "not a regular file");
  auto out = std::make_unique<NewFileBeside>(folder, place->name);
  if (out->fd() < 0) return copy_failed(r, std::strerror(errno));
  if (auto fault = korvane::copy_bytes(in.get(), out->fd(), in_st.st_size))
    return copy_failed(r, fault->message.c_str());
  if (!set_owner(out->fd(), r, ids_, err_, errlen_)) return false;
  if (::fchmod(out->fd(), mode_t(r.mode)) != 0) {
    put_message(err_, errlen_, "unable to change permissions on file: %s", r.destination.c_str());
    return false;
  }
  // The destination as found, then the file that will replace it.
  batch_.start();
  if (!note_found(r.destination, found ? &there : nullptr) ||
      !note_written(r.destination, out->fd()))
    return unrecorded(r.destination, err_, errlen_);
  if (!out->finish()) return copy_failed(r, std::strerror(errno));
  batch_.add(NewCopy{&r, std::move(*place), std::move(out)}, in_st.st_size,
             r.type == I_FILE_CONF ? Durability::kBeforeRename : Durability::kAtRunEnd);
  return !batch_.full() || put_in_place();
}

bool Installer::put_in_place() {
  std::vector<NewCopy> copies;
  if (!batch_.take(copies))
    return unrecorded(copies.empty() ? "" : copies.front().record->destination, err_, errlen_);
  if (!batch_.sync_data()) return copy_failed(*copies.front().record, std::strerror(errno));
  for (NewCopy &c : copies)
    if (!c.file->commit()) return copy_failed(*c.record, std::strerror(errno));
  if (batch_.sync_folders()) return true;
  put_message(err_, errlen_, "unable to sync the folders of the configuration files: %s",
              std::strerror(errno));
  return false;
}

// Records the folders of the list in the run's journal before the first
// change, with one sync for them all: a folder is made as its record is
// met, before the files in it. One the walk cannot reach is left to its
// step, which records it or fails.
bool note_folders(const char *install_path, const std::vector<FileRecord> &list, char *err,
                  size_t errlen) {
  FileJournal *journal = current_journal();
  if (!journal) return true;
  journal->begin_batch();
  DestinationWalk walk(install_path);
  for (const FileRecord &r : list) {
    if (r.type != I_FILE_DIR) continue;
    WalkFault fault;
    auto place = walk.place(r.destination, false, fault);
    const bool folder_missing = !place && !fault.link && (errno == ENOENT || errno == ENOTDIR);
    if (!place && !folder_missing) continue;
    if (!journal->before_change(place ? place->folder : -1, place ? place->name : "",
                                r.destination, true)) {
      journal->end_batch();
      return unrecorded(r.destination, err, errlen);
    }
  }
  if (journal->end_batch()) return true;
  return unrecorded(install_path ? install_path : "", err, errlen);
}

}  // namespace

bool korvane::pkg::install_listed_files(MXML_NODE *doc, const char *install_path,
                                        const char *pkgdir, const std::vector<FileRecord> &list,
                                        char *err, size_t errlen) {
  if (list.empty()) return false;
  if (!i_directory_exist(install_path)) {
    const std::string path = install_path ? install_path : "";
    if (!note_new_folder(path)) return unrecorded(path, err, errlen);
    if (!i_mkdir(install_path)) {
      put_message(err, errlen, "unable to create installation path : %s",
                  install_path ? install_path : "");
      return false;
    }
    i_chown(install_path, uid_t(i_getuid(value(doc, "InstallPackage:Files:DefaultOwner"))),
            gid_t(i_getgid(value(doc, "InstallPackage:Files:DefaultGroup"))));
  }
  if (!note_folders(install_path, list, err, errlen)) return false;
  const int n = int(list.size());
  i_debuglog("%s(): %d files to install\r\n", kLogSource, n);
  Installer installer(install_path, pkgdir, err, errlen);
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = list[std::size_t(i - 1)];
    int percent = int(double(i) / double(n + 1) * 100.0);
    if (!(r.type == I_FILE_DIR ? installer.folder(r) : installer.file(r, percent))) return false;
  }
  return installer.put_in_place();
}

namespace {

// An entry of the list that is still there after its removal, and why.
struct NotRemoved {
  std::size_t index;
  std::string path, cause;
};

// An entry looked at and recorded, waiting for its batch's records.
struct Removal {
  std::size_t index;
  const std::string *destination;
  int flags;
  Place place;
};

// Removing runs within one walk. A link on the way is not followed; a link
// in a file's place is removed itself. A removal that fails does not stop
// the others; one that cannot be recorded first is not made, and stops them.
class Remover {
 public:
  explicit Remover(const char *install_path) : walk_(install_path, NewFileLeftovers::kRemove) {}
  // False when the journal could not be written.
  bool remove(std::size_t index, const std::string &destination, int flags);
  // Removes what waits once its records are on the disk; false as remove().
  bool remove_waiting();
  const std::vector<NotRemoved> &failed() const { return failed_; }
  // The entry whose record could not be written.
  const std::string &unrecorded() const { return unrecorded_; }

 private:
  void fail(std::size_t index, const std::string &path, int flags);
  DestinationWalk walk_;
  Batch<Removal> batch_{current_journal()};
  std::vector<NotRemoved> failed_;
  std::string unrecorded_;
};

// A folder that stays is only logged: it may hold the administrator's files.
void Remover::fail(std::size_t index, const std::string &path, int flags) {
  const int error = errno;
  if (flags == AT_REMOVEDIR) {
    i_debuglog("%s(): unable to delete dir(%s)\r\n", kLogSource, path.c_str());
    return;
  }
  i_debuglog("%s(): unable to delete file(%s)\r\n", kLogSource, path.c_str());
  failed_.push_back({index, path, std::strerror(error)});
}

bool Remover::remove(std::size_t index, const std::string &destination, int flags) {
  WalkFault fault;
  auto place = walk_.place(destination, false, fault);
  if (!place) {
    // A link on the way means the entry is no longer below the install path:
    // there is nothing of the package to remove, and the link is not followed.
    if (fault.link)
      i_debuglog("%s(): refused link: %s\r\n", kLogSource, fault.path.c_str());
    else if (errno != ENOENT)
      fail(index, destination, flags);
    return true;
  }
  struct stat there {};
  if (::fstatat(place->folder, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || flags != 0) fail(index, destination, flags);
    return true;
  }
  // An upgrade removes the previous files first; the records must survive.
  if (flags == 0 && S_ISREG(there.st_mode) && is_installer_xml_in_use(there)) {
    i_debuglog("%s(): keeping %s, the installer.xml in use\r\n", kLogSource, destination.c_str());
    return true;
  }
  batch_.start();
  if (!note_found(destination, &there)) {
    unrecorded_ = destination;
    return false;
  }
  batch_.add(Removal{index, &destination, flags, std::move(*place)}, 0);
  return !batch_.full() || remove_waiting();
}

bool Remover::remove_waiting() {
  std::vector<Removal> waiting;
  if (!batch_.take(waiting)) {
    unrecorded_ = waiting.empty() ? "" : *waiting.front().destination;
    return false;
  }
  for (const Removal &r : waiting)
    if (::unlinkat(r.place.folder, r.place.name.c_str(), r.flags) != 0 &&
        !(r.flags == 0 && errno == ENOENT))
      fail(r.index, *r.destination, r.flags);
  return true;
}

// "unable to remove: PATH, PATH: CAUSE", the paths in the list's order and
// grouped by their cause.
void put_not_removed(char *err, size_t errlen, std::vector<NotRemoved> failed) {
  std::sort(failed.begin(), failed.end(),
            [](const NotRemoved &a, const NotRemoved &b) { return a.index < b.index; });
  std::vector<std::pair<std::string, std::string>> by_cause;  // cause, paths
  for (const NotRemoved &f : failed) {
    auto group = std::find_if(by_cause.begin(), by_cause.end(),
                              [&f](const auto &g) { return g.first == f.cause; });
    if (group == by_cause.end())
      by_cause.emplace_back(f.cause, f.path);
    else
      group->second += ", " + f.path;
  }
  std::string text;
  for (const auto &[cause, paths] : by_cause) text += (text.empty() ? "" : "; ") + paths + ": " + cause;
  put_message(err, errlen, "unable to remove: %s", text.c_str());
}

int uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir, char *err,
                    size_t errlen) {
  auto list = file_list(doc, install_path, pkgdir, err, errlen);
  if (!list || list->empty()) return 0;
  const int n = int(list->size());
  i_debuglog("%s(): %d files\r\n", kLogSource, n);
  Remover remover(install_path);
  const auto stopped = [&] { return unrecorded(remover.unrecorded(), err, errlen); };
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = (*list)[i - 1];
    if (r.type == I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_file(%s)\r\n", kLogSource, r.destination.c_str());
    double quotient = double(i) / double(n + 1);
    show_status("Removing: %s:", r.destination, int(std::fma(-quotient, 100.0, 100.0)));
    if (!remover.remove(std::size_t(i), r.destination, 0)) return stopped();
  }
  // The files are gone before their folders are tried.
  if (!remover.remove_waiting()) return stopped();
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = (*list)[i - 1];
    if (r.type != I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_dir(%s)\r\n", kLogSource, r.destination.c_str());
    if (!remover.remove(std::size_t(i), r.destination, AT_REMOVEDIR)) return stopped();
  }
  if (!remover.remove_waiting()) return stopped();
  // A removal that leaves files behind has failed.
  if (remover.failed().empty()) return 1;
  put_not_removed(err, errlen, remover.failed());
  return 0;
}

}  // namespace

extern "C" int i_doinstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                                 const char *tmpdir, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    // Files are replaced by a rename, never removed first: no spare folder.
    (void)tmpdir;
    auto list = file_list(doc, install_path, pkgdir, err, errlen);
    return list && install_listed_files(doc, install_path, pkgdir, *list, err, errlen) ? 1 : 0;
  });
}

extern "C" int i_doinstall_files_easy(const char *pkgdir, const char *install_path,
                                      const char *tmpdir, char *err, size_t errlen) {
  Document doc(i_install_read_pkgxml(pkgdir, err, errlen));
  if (!doc) return 0;
  return i_doinstall_files(doc.get(), install_path, pkgdir, tmpdir, err, errlen);
}

extern "C" int i_uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                                 const char *tmpdir, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    // Unlinking is enough on Linux: a file in use keeps its inode, and no
    // spare folder in tmpdir is needed.
    (void)tmpdir;
    return uninstall_files(doc, install_path, pkgdir, err, errlen);
  });
}
