#include "installer/operations/leftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/db/installer_xml.h"
#include "installer/db/work_directories.h"
#include "installer/operations/kept_backups.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/private_files.h"
#include "installer_common.h"

namespace korvane::ops {
namespace {

struct Entry {
  std::string name;
  struct stat st;
};

template <typename Fn>
void each_entry(const std::string &dir, Fn fn) {
  for (const std::string &name : names_in(dir)) {
    Entry entry{name, {}};
    if (::lstat((dir + "/" + name).c_str(), &entry.st) == 0) fn(entry);
  }
}

bool ours(const struct stat &st) { return st.st_uid == ::geteuid(); }

// "installer.xml." and the six characters of mkstemp.
bool is_xml_temporary(const std::string &name) {
  const std::string stem = "installer.xml.";
  if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The working folders a killed run left in `dir`: only folders that carry
// our marker, whatever their names, so that a folder of another program in
// a shared temporary directory, and an upgrade's kept backups, stay.
void remove_marked_work_folders(const std::string &dir) {
  std::string message;
  if (!usable_directory(dir, message)) return;
  each_entry(dir, [&](const Entry &e) {
    const std::string path = dir + "/" + e.name;
    if (!S_ISDIR(e.st.st_mode) || !pkg::is_work_folder(path)) return;
    i_debuglog("removing %s left by an earlier run\r\n", path.c_str());
    i_deltree(path.c_str());
  });
}

}  // namespace

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  std::unique_ptr<DIR, int (*)(DIR *)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return out;
  while (const dirent *e = ::readdir(d.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  return out;
}

void remove_run_leftovers() {
  const std::string db_folder = folder_of(db::installer_xml_path());
  each_entry(db_folder, [&](const Entry &e) {
    if (S_ISREG(e.st.st_mode) && ours(e.st) && is_xml_temporary(e.name))
      ::unlink((db_folder + "/" + e.name).c_str());
  });

  // Extraction folders, and the configuration backups of a killed uninstall.
  for (const char *setting : {"TmpPath", "ArchivePath"}) {
    std::string ignored;
    if (const auto dir = db::installer_setting(setting, ignored))
      remove_marked_work_folders(fix_path(*dir));
  }
  remove_stale_kept_backups();
}

}  // namespace korvane::ops
