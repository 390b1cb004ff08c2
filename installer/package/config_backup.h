// Backup records of a package's configuration files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "installer/package/file_list.h"

namespace korvane::pkg {

struct BackupRecord {
  std::string installed;
  std::string backup;
  std::string base;
  std::string source;
};

struct BackupList {
  std::string backup_dir;  // "%s/configs/" of the work directory
  std::vector<BackupRecord> records;
};

// Reads the package's description and lists its configuration files with a
// backup path each. Two files with one base name get separate backups: the
// first keeps the base name, the others "NAME.2", "NAME.3", ... With kAll,
// the package's other elements are checked too and a refused one fails it.
std::optional<BackupList> backup_list(const char *pkgdir, const char *workdir,
                                      const char *install_path, char *err, std::size_t errlen,
                                      Listed checked = Listed::kAll);

// Whether the work folder holds any configuration backup.
bool has_config_backups(const std::string &workdir);

}  // namespace korvane::pkg
