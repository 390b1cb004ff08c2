// Installing and removing the files of a package description.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/c_boundary.h"
#include "i_gui.h"
#include "installer/db/installer_xml.h"
#include "installer/package/destination_walk.h"
#include "installer/package/file_journal.h"
#include "installer/gui/status_line.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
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
  bool file(const FileRecord &r, int percent);

 private:
  std::optional<Place> reach(const FileRecord &r, bool &refused);
  DestinationWalk walk_;
  std::string package_;
  AccountIds ids_;
  char *err_;
  size_t errlen_;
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
  if (!note_change(place->folder, place->name, r.destination, true))
    return unrecorded(r.destination, err_, errlen_);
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

// The copy goes to a new file beside the destination and is renamed over it
// once complete.
bool Installer::file(const FileRecord &r, int percent) {
  show_status("Installing: %s", r.destination, percent);
  // The destination and the cause: the source alone does not tell a full
  // disk from a missing package file.
  const auto copy_failed = [&](const char *reason) {
    i_debuglog("%s(): copying %s: %s\r\n", kLogSource, r.source.c_str(), reason);
    put_message(err_, errlen_, "unable to copy %s to %s: %s", r.source.c_str(),
                r.destination.c_str(), reason);
    return false;
  };
  bool refused = false;
  auto place = reach(r, refused);
  if (!place) return refused ? false : copy_failed(std::strerror(errno));
  const int folder = place->folder;
  struct stat there {};
  if (::fstatat(folder, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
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
  if (!in || ::fstat(in.get(), &in_st) != 0) return copy_failed(std::strerror(errno));
  if (!open_file_inside(in.get(), package_)) {
    put_message(err_, errlen_, "refused package link: %s", r.source.c_str());
    return false;
  }
  if (!S_ISREG(in_st.st_mode)) return copy_failed("not a regular file");
  NewFileBeside out(folder, place->name);
  if (out.fd() < 0) return copy_failed(std::strerror(errno));
  if (auto fault = korvane::copy_bytes(in.get(), out.fd(), in_st.st_size))
    return copy_failed(fault->message.c_str());
  if (!set_owner(out.fd(), r, ids_, err_, errlen_)) return false;
  if (::fchmod(out.fd(), mode_t(r.mode)) != 0) {
    put_message(err_, errlen_, "unable to change permissions on file: %s", r.destination.c_str());
    return false;
  }
  if (!note_change(folder, place->name, r.destination))
    return unrecorded(r.destination, err_, errlen_);
  note_written(r.destination, out.fd());
  if (!out.commit()) return copy_failed(std::strerror(errno));
  return true;
}

// Records every destination of the list in the run's journal before the
// first change, with one sync for them all; the steps then find each one
// recorded. One the walk cannot reach is left to its step, which records it
// or fails.
bool note_all(const char *install_path, const std::vector<FileRecord> &list, char *err,
              size_t errlen) {
  FileJournal *journal = current_journal();
  if (!journal) return true;
  journal->begin_batch();
  DestinationWalk walk(install_path);
  for (const FileRecord &r : list) {
    WalkFault fault;
    auto place = walk.place(r.destination, false, fault);
    const bool folder_missing = !place && !fault.link && (errno == ENOENT || errno == ENOTDIR);
    if (!place && !folder_missing) continue;
    if (!journal->before_change(place ? place->folder : -1, place ? place->name : "",
                                r.destination, r.type == I_FILE_DIR)) {
      journal->end_batch();
      return unrecorded(r.destination, err, errlen);
    }
  }
  if (journal->end_batch()) return true;
  return unrecorded(install_path ? install_path : "", err, errlen);
}

int install_files(MXML_NODE *doc, const char *install_path, const char *pkgdir, char *err,
                  size_t errlen) {
  if (!i_directory_exist(install_path)) {
    const std::string path = install_path ? install_path : "";
    if (!note_new_folder(path)) return unrecorded(path, err, errlen);
    if (!i_mkdir(install_path)) {
      put_message(err, errlen, "unable to create installation path : %s",
                  install_path ? install_path : "");
      return 0;
    }
    i_chown(install_path, uid_t(i_getuid(value(doc, "InstallPackage:Files:DefaultOwner"))),
            gid_t(i_getgid(value(doc, "InstallPackage:Files:DefaultGroup"))));
  }
  auto list = file_list(doc, install_path, pkgdir, err, errlen);
  if (!list || list->empty() || !note_all(install_path, *list, err, errlen)) return 0;
  const int n = int(list->size());
  i_debuglog("%s(): %d files to install\r\n", kLogSource, n);
  Installer installer(install_path, pkgdir, err, errlen);
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = (*list)[i - 1];
    int percent = int(double(i) / double(n + 1) * 100.0);
    if (!(r.type == I_FILE_DIR ? installer.folder(r) : installer.file(r, percent))) return 0;
  }
  return 1;
}

// Removal never fails the operation: what cannot be removed is logged. A
// link on the way is not followed; a link in a file's place is removed itself.
// A removal that cannot be recorded first is not made (`not_recorded`).
bool remove_entry(DestinationWalk &walk, const std::string &destination, int flags,
                  bool &not_recorded) {
  WalkFault fault;
  auto place = walk.place(destination, false, fault);
  if (!place) {
    const bool missing = errno == ENOENT;
    // A link on the way means the entry is no longer below the install path:
    // there is nothing of the package to remove, and the link is not followed.
    if (fault.link) {
      i_debuglog("%s(): refused link: %s\r\n", kLogSource, fault.path.c_str());
      return true;
    }
    return missing;
  }
  struct stat there {};
  if (::fstatat(place->folder, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT && flags == 0;
  // An upgrade removes the previous files first; the records must survive.
  if (flags == 0 && S_ISREG(there.st_mode) && is_installer_xml_in_use(there)) {
    i_debuglog("%s(): keeping %s, the installer.xml in use\r\n", kLogSource, destination.c_str());
    return true;
  }
  not_recorded = !note_change(place->folder, place->name, destination);
  if (not_recorded) return false;
  return ::unlinkat(place->folder, place->name.c_str(), flags) == 0 || (flags == 0 && errno == ENOENT);
}

int uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir, char *err,
                    size_t errlen) {
  auto list = file_list(doc, install_path, pkgdir, err, errlen);
  if (!list || list->empty() || !note_all(install_path, *list, err, errlen)) return 0;
  const int n = int(list->size());
  i_debuglog("%s(): %d files\r\n", kLogSource, n);
  DestinationWalk walk(install_path, NewFileLeftovers::kRemove);
  std::string not_removed;  // a removal that leaves files behind has failed
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = (*list)[i - 1];
    if (r.type == I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_file(%s)\r\n", kLogSource, r.destination.c_str());
    double quotient = double(i) / double(n + 1);
    show_status("Removing: %s:", r.destination, int(std::fma(-quotient, 100.0, 100.0)));
    bool not_recorded = false;
    if (!remove_entry(walk, r.destination, 0, not_recorded)) {
      if (not_recorded) return unrecorded(r.destination, err, errlen);
      i_debuglog("%s(): unable to delete file(%s)\r\n", kLogSource, r.destination.c_str());
      not_removed += (not_removed.empty() ? "" : ", ") + r.destination;
    }
  }
  for (const FileRecord &r : *list) {
    if (r.type != I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_dir(%s)\r\n", kLogSource, r.destination.c_str());
    bool not_recorded = false;
    if (!remove_entry(walk, r.destination, AT_REMOVEDIR, not_recorded))
      i_debuglog("%s(): unable to delete dir(%s)\r\n", kLogSource, r.destination.c_str());
  }
  if (not_removed.empty()) return 1;
  put_message(err, errlen, "unable to remove: %s", not_removed.c_str());
  return 0;
}

}  // namespace

extern "C" int i_doinstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                                 const char *tmpdir, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    // Files are replaced by a rename, never removed first: no spare folder.
    (void)tmpdir;
    return install_files(doc, install_path, pkgdir, err, errlen);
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
