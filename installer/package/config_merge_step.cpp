#include "installer/package/config_merge_step.h"

#include <strings.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "config_merger.h"
#include "installer/config/config_io.h"
#include "installer/package/config_backup.h"
#include "installer/package/destination_walk.h"
#include "installer/package/replaced_files.h"
#include "installer/package/package_text.h"
#include "installer/package/private_files.h"
#include "installer_common.h"
#include "installer_package.h"

namespace korvane::pkg {
namespace {

// The previous file that a new one merges with: the one installed at the same
// place, else the first of the same base name; only one whose backup exists.
const BackupRecord *previous_for(const BackupRecord &fresh, const std::vector<BackupRecord> &old) {
  for (const auto &r : old)
    if (r.installed == fresh.installed && i_file_exist(r.backup.c_str())) return &r;
  for (const auto &r : old)
    if (strcasecmp(r.base.c_str(), fresh.base.c_str()) == 0 && i_file_exist(r.backup.c_str()))
      return &r;
  return nullptr;
}

bool merge_one(MXML_NODE *prev_doc, const BackupRecord &fresh, const BackupRecord &prev,
               const std::string &old_dir, const char *install_path, ReplacedFiles &merged_files,
               char *err, std::size_t errlen) {
  const std::string shipped = fix_path(old_dir + "/" + prev.base + ".old");
  unlink(shipped.c_str());  // one a killed run left in our private folder
  if (too_long(shipped) || !copy_to_new_file(prev.source, shipped)) {
    put_message(err, errlen, "i_copy_file() failed copying %s to %s", prev.source.c_str(),
                shipped.c_str());
    i_debuglog("%s(): i_copy_file failed: %s\r\n", kLogSource, err);
    return false;
  }
  struct RemoveAfter {
    const std::string &path;
    ~RemoveAfter() { unlink(path.c_str()); }
  } remove_after{shipped};

  if (!i_config_replacevars_file(prev_doc, shipped.c_str(), install_path, nullptr, err, errlen)) {
    i_debuglog("%s(): i_config_replacevars_file failed: %s\r\n", kLogSource, err);
    return false;
  }
  i_debuglog("%s(): K_merge_configs(orig = %s, old = %s, new=%s)\r\n", kLogSource, shipped.c_str(),
             prev.backup.c_str(), fresh.installed.c_str());
  // The new file is installed, in a folder a service user may own: it is
  // read and written anew through the walk, never through a link.
  const auto read_new = [&](char *e, std::size_t n) -> K_config_entry * {
    WalkFault fault;
    std::string why;
    auto text = read_installed_file(install_path, fresh.installed, fault, why);
    if (!text) {
      put_fault(e, n, fault, why);
      return nullptr;
    }
    return korvane::config::config_from_text(*text, e, n);
  };
  const auto write_new = [&](std::string_view text, char *e, std::size_t n) {
    WalkFault fault;
    std::string why;
    if (merged_files.write(fresh.installed, text, fault, why)) return true;
    put_fault(e, n, fault, "unable to write " + fresh.installed + ": " + why);
    return false;
  };
  K_config_entry *merged =
      korvane::config::merge_configs(shipped.c_str(), prev.backup.c_str(), read_new, err, errlen);
  if (!merged) {
    i_debuglog("%s(): K_merge_configs failed: %s\r\n", kLogSource, err);
    return false;
  }
  int written = korvane::config::config_write(fresh.installed.c_str(), merged, write_new, err, errlen);
  K_config_free(merged);
  if (!written) {
    i_debuglog("%s(): K_config_write failed: %s\r\n", kLogSource, err);
    return false;
  }
  i_debuglog("%s(): config %s merged\r\n", kLogSource, fresh.base.c_str());
  return true;
}

// The merged files go in place together, after their records.
bool put_merged_in_place(ReplacedFiles &merged_files, char *err, std::size_t errlen) {
  std::string failed, why;
  if (merged_files.put_in_place(failed, why)) return true;
  put_message(err, errlen, "unable to write %s: %s", failed.c_str(), why.c_str());
  i_debuglog("%s(): K_config_write failed: %s\r\n", kLogSource, err);
  return false;
}

}  // namespace

bool merge_previous_configs(const char *pkgdir, const char *prevdir, const char *tmpdir,
                            const char *workdir, const char *install_path, char *err,
                            std::size_t errlen) {
  Document prev_doc(i_install_read_pkgxml(prevdir, err, errlen));
  if (!prev_doc) return false;
  // Both packages' lists were checked whole by the steps before this one.
  auto old_list = backup_list(prevdir, workdir, install_path, err, errlen, Listed::kConfigs);
  if (!old_list) return false;
  if (old_list->records.empty()) {
    i_debuglog("%s(): no old configs\r\n", kLogSource);
    return true;
  }
  auto new_list = backup_list(pkgdir, workdir, install_path, err, errlen, Listed::kConfigs);
  if (!new_list) return false;
  if (new_list->records.empty()) {
    i_debuglog("%s(): no new configs\r\n", kLogSource);
    return true;
  }
  // The ".old" copies go to a folder of our own below the temporary one,
  // which goes again with the step (each copy is removed after its merge).
  // The temporary folder may be shared: a "merge" of another program's
  // stays, and the first free name is taken.
  std::string old_dir = fix_path(std::string(tmpdir ? tmpdir : "") + "/merge");
  struct RemoveFolder {
    const std::string &path;
    bool made = false;
    ~RemoveFolder() {
      if (made) remove_empty_work_folder(path);
    }
  } remove_folder{old_dir};
  ReplacedFiles merged_files(install_path);
  for (std::size_t j = 0; j < new_list->records.size(); ++j) {
    i_debuglog("%s(): config number %d\r\n", kLogSource, int(j));
    const BackupRecord &fresh = new_list->records[j];
    const BackupRecord *prev = previous_for(fresh, old_list->records);
    if (!prev) continue;
    if (!remove_folder.made && !(remove_folder.made = make_free_work_folder(old_dir))) {
      put_message(err, errlen, "i_copy_file() failed copying %s to %s", prev->source.c_str(),
                  old_dir.c_str());
      return false;
    }
    // A file the package names twice merges with what the first merge wrote.
    if (merged_files.waits(fresh.installed) && !put_merged_in_place(merged_files, err, errlen))
      return false;
    if (!merge_one(prev_doc.get(), fresh, *prev, old_dir, install_path, merged_files, err, errlen))
      return false;
  }
  return put_merged_in_place(merged_files, err, errlen);
}

}  // namespace korvane::pkg
