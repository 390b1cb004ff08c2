#include "installer/operations/leftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/db/installer_xml.h"
#include "installer/operations/kept_backups.h"
#include "installer/operations/operations_internal.h"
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

// "PRODUCT-MAJOR.MINOR.RELEASE", the form of an extraction folder.
bool is_extraction_name(const std::string &name) {
  std::size_t end = name.size();
  for (int part = 0; part < 3; ++part) {
    std::size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    if (start == end) return false;
    if (start > 0 && name[start - 1] == '-' && part < 2) --start;  // a negative number
    const char separator = part < 2 ? '.' : '-';
    if (start == 0 || name[start - 1] != separator) return false;
    end = start - 1;
  }
  return end > 0;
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

  char err[256] = "";
  if (char *tmp = i_tmppath(err, sizeof err)) {
    const std::string dir = fix_path(tmp);
    std::free(tmp);
    std::string message;
    if (usable_directory(dir, message)) {
      each_entry(dir, [&](const Entry &e) {
        if (!S_ISDIR(e.st.st_mode) || !ours(e.st)) return;
        if (e.name == "merge" || is_extraction_name(e.name)) {
          i_debuglog("removing %s/%s left by an earlier run\r\n", dir.c_str(), e.name.c_str());
          i_deltree((dir + "/" + e.name).c_str());
        }
      });
    }
  }
  remove_stale_kept_backups();
}

}  // namespace korvane::ops
