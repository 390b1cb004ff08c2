// Installing and removing the files of a package description.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "i_gui.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"
#include "installer_users.h"

using namespace korvane::pkg;

namespace {

const char *or_empty(const std::optional<std::string> &s) { return s ? s->c_str() : ""; }

// Owner before mode: chown clears the set-id bits on Linux.
bool set_owner(const FileRecord &r, char *err, size_t errlen) {
  int uid = i_getuid(r.owner ? r.owner->c_str() : nullptr);
  int gid = i_getgid(r.group ? r.group->c_str() : nullptr);
  if ((uid == -1 && gid == -1) || !i_chown(r.destination.c_str(), uid_t(uid), gid_t(gid))) {
    put_message(err, errlen, "unable to change owner/group of %s (%s:%s)", r.destination.c_str(),
                or_empty(r.owner), or_empty(r.group));
    return false;
  }
  return true;
}

void show_status(const char *format, const std::string &path, int percent) {
  char text[kStatusSize];
  std::snprintf(text, sizeof text, format, path.c_str());
  i_update_statusbar(text, percent);
}

bool is_real_directory(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool install_one(const FileRecord &r, const char *tmpdir, int percent, char *err, size_t errlen) {
  if (r.type == I_FILE_DIR) {
    if (!i_mkdir(r.destination.c_str())) {
      put_message(err, errlen, "unable to create directory: %s", r.destination.c_str());
      return false;
    }
    if (!set_owner(r, err, errlen)) return false;
    if (!i_chmod(r.destination.c_str(), mode_t(r.mode))) {
      put_message(err, errlen, "unable to change permissions on dir: %s", r.destination.c_str());
      return false;
    }
    return true;
  }
  show_status("Installing: %s", r.destination, percent);
  if (is_real_directory(r.destination)) {
    // A folder in the way is the user's, never moved aside for a file.
    put_message(err, errlen, "destination is a directory: %s", r.destination.c_str());
    return false;
  }
  if (i_file_exist(r.destination.c_str()) &&
      !i_delete_file_inodeforce(r.destination.c_str(), tmpdir))
    i_debuglog("%s(): i_file_delete_forceinode failed\r\n", kLogSource);
  if (!i_copy_file(r.source.c_str(), r.destination.c_str())) {
    put_message(err, errlen, "unable to copy: %s", r.source.c_str());
    return false;
  }
  if (!set_owner(r, err, errlen)) return false;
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
  for (int i = 1; i <= n; ++i) {
    int percent = int(double(i) / double(n + 1) * 100.0);
    if (!install_one((*list)[i - 1], tmpdir, percent, err, errlen)) return 0;
  }
  return 1;
}

int uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                    const char *tmpdir, char *err, size_t errlen) {
  auto list = file_list(doc, install_path, pkgdir, err, errlen);
  if (!list || list->empty()) return 0;
  const int n = int(list->size());
  i_debuglog("%s(): %d files\r\n", kLogSource, n);
  for (int i = 1; i <= n; ++i) {
    const FileRecord &r = (*list)[i - 1];
    if (r.type == I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_file(%s)\r\n", kLogSource, r.destination.c_str());
    double quotient = double(i) / double(n + 1);
    show_status("Removing: %s:", r.destination, int(std::fma(-quotient, 100.0, 100.0)));
    if (!i_delete_file_inodeforce(r.destination.c_str(), tmpdir))
      i_debuglog("%s(): unable to delete file(%s)\r\n", kLogSource, r.destination.c_str());
  }
  for (const FileRecord &r : *list) {
    if (r.type != I_FILE_DIR) continue;
    i_debuglog("%s(): i_delete_dir(%s)\r\n", kLogSource, r.destination.c_str());
    if (!i_delete_dir(r.destination.c_str()))
      i_debuglog("%s(): unable to delete dir(%s)\r\n", kLogSource, r.destination.c_str());
  }
  return 1;
}

}  // namespace

extern "C" int i_doinstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                                 const char *tmpdir, char *err, size_t errlen) {
  try {
    return install_files(doc, install_path, pkgdir, tmpdir, err, errlen);
  } catch (...) {
    put_message(err, errlen, "out of memory");
    return 0;
  }
}

extern "C" int i_doinstall_files_easy(const char *pkgdir, const char *install_path,
                                      const char *tmpdir, char *err, size_t errlen) {
  Document doc(i_install_read_pkgxml(pkgdir, err, errlen));
  if (!doc) return 0;
  return i_doinstall_files(doc.get(), install_path, pkgdir, tmpdir, err, errlen);
}

extern "C" int i_uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                                 const char *tmpdir, char *err, size_t errlen) {
  try {
    return uninstall_files(doc, install_path, pkgdir, tmpdir, err, errlen);
  } catch (...) {
    put_message(err, errlen, "out of memory");
    return 0;
  }
}
