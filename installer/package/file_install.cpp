// Installing and removing the files of a package description.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/c_boundary.h"
#include "i_gui.h"
#include "installer/db/installer_xml.h"
#include "installer/gui/status_line.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"
#include "installer_users.h"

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

// Owner before mode: chown clears the set-id bits on Linux.
bool set_owner(const FileRecord &r, AccountIds &ids, char *err, size_t errlen) {
  int uid = ids.uid(r.owner);
  int gid = ids.gid(r.group);
  if ((uid == -1 && gid == -1) || !i_chown(r.destination.c_str(), uid_t(uid), gid_t(gid))) {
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

// Removes an installed file that is replaced or uninstalled. On Linux a
// program that has the file open or mapped keeps its inode after unlink, so
// the rename out of the way that the forced delete makes first is work
// without a purpose here; only when the unlink itself fails does the forced
// delete (with its spare folder) take over.
bool remove_installed_file(const std::string &path, const char *tmpdir) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  return i_delete_file_inodeforce(path.c_str(), tmpdir) == 1;
}

// What stands at a destination, from one lstat in the usual case: only a
// link needs a second look to tell whether it leads anywhere.
struct Destination {
  bool is_real_directory = false;
  bool exists = false;  // as stat sees it, following links
};

Destination look_at(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return {true, true};
  if (!S_ISLNK(st.st_mode)) return {false, true};
  return {false, stat(path.c_str(), &st) == 0};
}

// installer.xml holds every installed product's record. The installer's own
// package may ship it, but a copy over the one in use (or a merge of it)
// would lose those records, so it is installed only when missing.
bool is_installer_xml_in_use(const std::string &destination) {
  struct stat dest {}, in_use {};
  if (stat(destination.c_str(), &dest) != 0) return false;
  const std::string path = korvane::db::installer_xml_path();
  return stat(path.c_str(), &in_use) == 0 && dest.st_dev == in_use.st_dev &&
         dest.st_ino == in_use.st_ino;
}

bool install_one(const FileRecord &r, AccountIds &ids, const char *tmpdir, int percent, char *err,
                 size_t errlen) {
  if (r.type == I_FILE_DIR) {
    if (!i_mkdir(r.destination.c_str())) {
      put_message(err, errlen, "unable to create directory: %s", r.destination.c_str());
      return false;
    }
    if (!set_owner(r, ids, err, errlen)) return false;
    if (!i_chmod(r.destination.c_str(), mode_t(r.mode))) {
      put_message(err, errlen, "unable to change permissions on dir: %s", r.destination.c_str());
      return false;
    }
    return true;
  }
  show_status("Installing: %s", r.destination, percent);
  // Nothing there (the usual fresh install) cannot be the installer.xml in
  // use: one lookup instead of two.
  const Destination there = look_at(r.destination);
  if (there.exists && is_installer_xml_in_use(r.destination)) {
    i_debuglog("%s(): keeping %s, the installer.xml in use\r\n", kLogSource, r.destination.c_str());
    return true;
  }
  if (there.is_real_directory) {
    // A folder in the way is the user's, never moved aside for a file.
    put_message(err, errlen, "destination is a directory: %s", r.destination.c_str());
    return false;
  }
  if (there.exists && !remove_installed_file(r.destination, tmpdir))
    i_debuglog("%s(): i_file_delete_forceinode failed\r\n", kLogSource);
  if (!i_copy_file(r.source.c_str(), r.destination.c_str())) {
    put_message(err, errlen, "unable to copy: %s", r.source.c_str());
    return false;
  }
  if (!set_owner(r, ids, err, errlen)) return false;
  if (!i_chmod(r.destination.c_str(), mode_t(r.mode))) {
    put_message(err, errlen, "unable to change permissions on file: %s", r.destination.c_str());
    return false;
  }
  return true;
}

int install_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                  const char *tmpdir, char *err, size_t errlen) {
  if (!i_directory_exist(install_path)) {
    if (!i_mkdir(install_path)) {
      put_message(err, errlen, "unable to create installation path : %s",
                  install_path ? install_path : "");
      return 0;
    }
    i_chown(install_path, uid_t(i_getuid(value(doc, "InstallPackage:Files:DefaultOwner"))),
            gid_t(i_getgid(value(doc, "InstallPackage:Files:DefaultGroup"))));
  }
  auto list = file_list(doc, install_path, pkgdir, err, errlen);
  if (!list || list->empty()) return 0;
  const int n = int(list->size());
  i_debuglog("%s(): %d files to install\r\n", kLogSource, n);
  AccountIds ids;
  for (int i = 1; i <= n; ++i) {
    int percent = int(double(i) / double(n + 1) * 100.0);
    if (!install_one((*list)[i - 1], ids, tmpdir, percent, err, errlen)) return 0;
  }
  return 1;
}

int uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                    const char *tmpdir, char *err, size_t errlen) {
  auto list = file_list(doc, install_path, pkgdir, err, errlen);
  if (!list || list->empty()) return 0;
  const int n = int(list->size());
  i_debuglog("%s(): %d files\r\n", kLogSource, n);
  std::string not_removed;  // a removal that leaves files behind has failed
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = (*list)[i - 1];
    if (r.type == I_FILE_DIR) continue;
    // An upgrade removes the previous files first; the records must survive.
    if (is_installer_xml_in_use(r.destination)) {
      i_debuglog("%s(): keeping %s, the installer.xml in use\r\n", kLogSource, r.destination.c_str());
      continue;
    }
    i_debuglog("%s(): i_delete_file(%s)\r\n", kLogSource, r.destination.c_str());
    double quotient = double(i) / double(n + 1);
    show_status("Removing: %s:", r.destination, int(std::fma(-quotient, 100.0, 100.0)));
    if (!remove_installed_file(r.destination, tmpdir)) {
      i_debuglog("%s(): unable to delete file(%s)\r\n", kLogSource, r.destination.c_str());
      not_removed += (not_removed.empty() ? "" : ", ") + r.destination;
    }
  }
  for (const FileRecord &r : *list) {
    if (r.type != I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_dir(%s)\r\n", kLogSource, r.destination.c_str());
    if (!i_delete_dir(r.destination.c_str()))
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
    return install_files(doc, install_path, pkgdir, tmpdir, err, errlen);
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
    return uninstall_files(doc, install_path, pkgdir, tmpdir, err, errlen);
  });
}
