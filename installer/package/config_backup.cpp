#include "platform/c_boundary.h"
#include "installer/package/config_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "installer/common/common_internal.h"
#include "installer/package/destination_walk.h"
#include "installer/package/replaced_files.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer/package/private_files.h"
#include "installer/package/file_journal.h"
#include "installer_common.h"
#include "installer_package.h"

namespace korvane::pkg {

std::optional<BackupList> backup_list(const char *pkgdir, const char *workdir,
                                      const char *install_path, char *err, std::size_t errlen,
                                      Listed checked) {
  Document doc(i_install_read_pkgxml(pkgdir, err, errlen));
  if (!doc) return std::nullopt;
  BackupList out;
  out.backup_dir = std::string(workdir ? workdir : "") + "/configs/";
  auto files = file_list(doc.get(), install_path, pkgdir, err, errlen, checked);
  if (!files) return std::nullopt;
  std::set<std::string> taken;
  for (const FileRecord &f : *files) {
    if (f.type != I_FILE_CONF) continue;
    BackupRecord r;
    r.installed = f.destination;
    r.base = base_name(f.destination);
    r.source = f.source;
    std::string name = r.base;
    for (int n = 2; taken.count(name); ++n) name = r.base + "." + std::to_string(n);
    taken.insert(name);
    r.backup = fix_path(out.backup_dir + "/" + name);
    if (too_long(r.backup)) {
      put_message(err, errlen, "path too long: %s", r.backup.c_str());
      return std::nullopt;
    }
    out.records.push_back(std::move(r));
  }
  return out;
}

namespace {

// The package's own copies of each configuration file, by installed path:
// its file in the package the records are listed from, and in the package
// the current run installs (read once for the step, not once per file).
std::map<std::string, std::vector<std::string>> package_copies(const BackupList &list,
                                                               const char *workdir,
                                                               const char *install_path) {
  std::map<std::string, std::vector<std::string>> out;
  for (const BackupRecord &r : list.records) out[r.installed].push_back(r.source);
  const FileJournal *run = current_journal();
  if (!run || run->incoming().empty()) return out;
  char ignored[256] = "";
  if (auto incoming = backup_list(run->incoming().c_str(), workdir, install_path, ignored,
                                  sizeof ignored, Listed::kConfigs))
    for (const BackupRecord &b : incoming->records)
      if (auto copies = out.find(b.installed); copies != out.end()) copies->second.push_back(b.source);
  return out;
}

}  // namespace

bool has_config_backups(const std::string &workdir) {
  std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir((workdir + "/configs").c_str()), ::closedir);
  if (!folder) return false;
  while (const dirent *e = ::readdir(folder.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) return true;
  return false;
}

}  // namespace korvane::pkg

using namespace korvane::pkg;

extern "C" int i_config_files_backuppath(i_backuppath_st **list, int *count, char **backup_dir,
                                         const char *pkgdir, const char *workdir,
                                         const char *install_path, char *err, size_t errlen) {
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (backup_dir) *backup_dir = nullptr;
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    auto backups = backup_list(pkgdir, workdir, install_path, err, errlen);
    if (!backups) return 0;
    const auto &records = backups->records;
    if (!records.empty() && list) {
      auto *out = static_cast<i_backuppath_st *>(std::calloc(records.size(), sizeof(i_backuppath_st)));
      if (!out) return 0;
      for (std::size_t i = 0; i < records.size(); ++i) {
        out[i].installed = i_strdup(records[i].installed.c_str());
        out[i].backup = i_strdup(records[i].backup.c_str());
        out[i].base = i_strdup(records[i].base.c_str());
        out[i].source = i_strdup(records[i].source.c_str());
      }
      *list = out;
      if (count) *count = int(records.size());
    }
    if (backup_dir) *backup_dir = i_strdup(backups->backup_dir.c_str());
    return 1;
  });
}

extern "C" int i_free_backuppath(i_backuppath_st *list, int count) {
  if (!list || count < 1) return 0;
  for (int i = 0; i < count; ++i) {
    std::free(list[i].installed);
    std::free(list[i].backup);
    std::free(list[i].base);
    std::free(list[i].source);
  }
  std::free(list);
  return 1;
}

extern "C" int i_backupconfigs(const char *pkgdir, const char *workdir, const char *install_path,
                               char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    auto backups = backup_list(pkgdir, workdir, install_path, err, errlen);
    if (!backups) return 0;
    if (backups->records.empty()) return 1;
    const std::string dir = fix_path(backups->backup_dir);
    const auto no_folder = [&] {
      put_message(err, errlen, "unable to make config path for backup (%s)",
                  backups->backup_dir.c_str());
      return 0;
    };
    if (!i_mkdir(workdir)) return no_folder();
    if (!ensure_private_dir(dir)) return no_folder();
    // The folder may be one an earlier run of this upgrade kept: the
    // journal tells for each file which copy is the administrator's.
    const std::string work = workdir ? workdir : "";
    const JournalView journal = read_journal(work, install_path ? install_path : "");
    if (!journal.trusted()) {
      put_message(err, errlen, "%s", journal_refusal(journal, work).c_str());
      return 0;
    }
    const auto copies = package_copies(*backups, workdir, install_path);
    for (const auto &r : backups->records) {
      i_debuglog("%s(): i_copy_file(%s, %s)\r\n", kLogSource, r.installed.c_str(), r.backup.c_str());
      // Read through the walk: a link in the file's place is refused.
      WalkFault fault;
      korvane::UniqueFd in(open_installed_file(install_path, r.installed, fault));
      const int open_errno = errno;
      if (fault.link) {
        put_refused_link(err, errlen, fault.path);
        return 0;
      }
      if (in || open_errno == ENOENT) {
        const ConfigTruth truth = config_truth(journal, r.installed, in.get(), copies.at(r.installed));
        const bool kept = ::access(r.backup.c_str(), F_OK) == 0;
        if (truth == ConfigTruth::kKeptBackup && kept) {
          i_debuglog("%s(): keeping the backup %s of an interrupted run\r\n", kLogSource,
                     r.backup.c_str());
          continue;
        }
        if (!in) {
          // Removed, and a record says not by a run of ours: nothing to
          // keep, and a backup an earlier run made of it would bring it back.
          if (kept && truth == ConfigTruth::kNone) ::unlink(r.backup.c_str());
          i_debuglog("%s(): unable to backup %s\r\n", kLogSource, r.installed.c_str());
          continue;
        }
      }
      std::string why = !in ? (open_errno == EINVAL ? "not a regular file" : std::strerror(open_errno))
                            : "";
      // Anything but a missing file must not go unnoticed: the steps after
      // this one remove the file.
      if (!in || !copy_to_private_file(in.get(), r.backup, true, why)) {
        i_debuglog("%s(): unable to backup %s: %s\r\n", kLogSource, r.installed.c_str(),
                   why.c_str());
        put_message(err, errlen, "unable to backup %s: %s", r.installed.c_str(), why.c_str());
        return 0;
      }
    }
    // The backups' names last a power cut before the next step removes the
    // files they copy.
    if (!sync_folder(dir) || !sync_folder(work)) {
      put_message(err, errlen, "unable to backup to %s: %s", dir.c_str(), std::strerror(errno));
      return 0;
    }
    return 1;
  });
}

extern "C" int i_restoreconfigs(const char *pkgdir, const char *workdir, const char *install_path,
                                char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    auto backups = backup_list(pkgdir, workdir, install_path, err, errlen);
    if (!backups) return 0;
    if (backups->records.empty()) return 1;
    if (!i_directory_exist(backups->backup_dir.c_str())) {
      put_message(err, errlen, "unable to locate backed up configs (%s)",
                  backups->backup_dir.c_str());
      return 0;
    }
    // The first file that cannot be put back fails the step, after the
    // others are put back: the rollback must not count as complete while the
    // backup is the only copy of the administrator's file.
    std::string first_failure;
    WalkFault refused;
    for (const auto &r : backups->records) {
      korvane::UniqueFd in(open(r.backup.c_str(), O_RDONLY | O_CLOEXEC));
      if (!in && errno == ENOENT) {
        // The file was missing at the backup: nothing to put back.
        i_debuglog("%s(): no backup of %s\r\n", kLogSource, r.installed.c_str());
        continue;
      }
      // Written anew through the walk: a user who owns the file's folder may
      // have put a link in its place since the backup was taken.
      std::string why = in ? "" : std::strerror(errno);
      std::size_t len = 0;
      korvane::MallocText text = in ? korvane::read_open_file(in.get(), len, why) : nullptr;
      WalkFault fault;
      if (text && replace_installed_file(install_path, r.installed, std::string_view(text.get(), len),
                                         fault, why))
        continue;
      i_debuglog("%s(): unable to restore %s: %s\r\n", kLogSource, r.installed.c_str(),
                 why.c_str());
      if (!first_failure.empty() || refused.link) continue;
      if (fault.link)
        refused = fault;
      else
        first_failure = "unable to restore " + r.installed + ": " + why;
    }
    if (refused.link) {
      put_refused_link(err, errlen, refused.path);
      return 0;
    }
    if (first_failure.empty()) return 1;
    put_message(err, errlen, "%s", first_failure.c_str());
    return 0;
  });
}
