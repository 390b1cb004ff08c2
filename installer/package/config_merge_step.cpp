#include "installer/package/config_merge_step.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

using Config = std::unique_ptr<K_config_entry, int (*)(K_config_entry *)>;

// Every failure of the step names the file and its cause; the log line
// names the operation that failed.
bool step_failed(char *err, std::size_t errlen, const char *operation, const std::string &message) {
  put_message(err, errlen, "%s", message.c_str());
  i_debuglog("%s(): %s failed: %s\r\n", kLogSource, operation, err);
  return false;
}

bool merge_one(MXML_NODE *prev_doc, const BackupRecord &fresh, const BackupRecord &prev,
               const std::string &old_dir, const char *install_path, ReplacedFiles &merged_files,
               char *err, std::size_t errlen) {
  const std::string shipped = fix_path(old_dir + "/" + prev.base + ".old");
  unlink(shipped.c_str());  // one a killed run left in our private folder
  std::string why = "path too long";
  if (too_long(shipped) || !copy_to_new_file(prev.source, shipped, why))
    return step_failed(err, errlen, "i_copy_file",
                  "i_copy_file() failed copying " + prev.source + " to " + shipped + ": " + why);
  struct RemoveAfter {
    const std::string &path;
    ~RemoveAfter() { unlink(path.c_str()); }
  } remove_after{shipped};

  const std::string cannot = "unable to merge " + fresh.installed + ": ";
  if (!i_config_replacevars_file(prev_doc, shipped.c_str(), install_path, nullptr, err, errlen))
    return step_failed(err, errlen, "i_config_replacevars_file", cannot + shipped + ": " + err);
  i_debuglog("%s(): K_merge_configs(orig = %s, old = %s, new=%s)\r\n", kLogSource, shipped.c_str(),
             prev.backup.c_str(), fresh.installed.c_str());
  Config old(korvane::config::read_config(prev.backup.c_str(), why), K_config_free);
  if (!old) return step_failed(err, errlen, "K_merge_configs", cannot + prev.backup + ": " + why);
  Config orig(korvane::config::read_config(shipped.c_str(), why), K_config_free);
  if (!orig) return step_failed(err, errlen, "K_merge_configs", cannot + prev.source + ": " + why);
  // The new file is installed, in a folder a service user may own: it is
  // read and written anew through the walk, never through a link.
  WalkFault fault;
  const auto text = read_installed_file(install_path, fresh.installed, fault, why);
  if (!text) {
    put_fault(err, errlen, fault, cannot + why);
    return step_failed(err, errlen, "K_merge_configs", err);
  }
  Config merged(korvane::config::config_from_text(*text, why), K_config_free);
  if (!merged) return step_failed(err, errlen, "K_merge_configs", cannot + why);
  K_config_entry *head = merged.release();
  const bool done = korvane::config::merge_into(orig.get(), old.get(), head, why);
  merged.reset(head);
  if (!done) return step_failed(err, errlen, "K_merge_configs", cannot + why);

  // A merge that leaves nothing (the administrator's file holds no section
  // the new one has) is the administrator's choice: the file is installed
  // empty.
  if (!merged_files.write(fresh.installed, korvane::config::config_text(merged.get()), fault, why)) {
    put_fault(err, errlen, fault, "unable to write " + fresh.installed + ": " + why);
    return step_failed(err, errlen, "K_config_write", err);
  }
  i_debuglog("%s(): config %s merged\r\n", kLogSource, fresh.base.c_str());
  return true;
}

// The merged files go in place together, after their records.
bool put_merged_in_place(ReplacedFiles &merged_files, char *err, std::size_t errlen) {
  std::string failed, why;
  return merged_files.put_in_place(failed, why) ||
         step_failed(err, errlen, "K_config_write", "unable to write " + failed + ": " + why);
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
    if (!remove_folder.made && !(remove_folder.made = make_free_work_folder(old_dir)))
      return step_failed(err, errlen, "i_copy_file",
                         "i_copy_file() failed copying " + prev->source + " to " + old_dir + ": " +
                             std::strerror(errno));
    // A file the package names twice merges with what the first merge wrote.
    if (merged_files.waits(fresh.installed) && !put_merged_in_place(merged_files, err, errlen))
      return false;
    if (!merge_one(prev_doc.get(), fresh, *prev, old_dir, install_path, merged_files, err, errlen))
      return false;
  }
  return put_merged_in_place(merged_files, err, errlen);
}

}  // namespace korvane::pkg
