// Pieces shared by the combined and the archive-level package operations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "i_license_list.h"
#include "platform/file_safety.h"
#include "platform/path_parts.h"

namespace korvane::ops {

// The source path that some log lines of these operations name.
inline constexpr const char *kMainFuncs = "../common/c/installer/installer_main_funcs";

// The package sequences' messages: the first failure, then what a rollback
// could not put back, each file named.
inline constexpr std::size_t kOperationMessage = 4096;

// Maps a product name to text that stays inside one path component: '%',
// '/', '\\' and control characters become %XX. The mapping is one-to-one, so
// two products never share a folder; callers always append "-major.minor.
// release", so the component is never "." or "..".
std::string escape_for_folder(std::string_view name);

// A working directory named by installer.xml is used only when it is a real
// directory (not a link), owned by root or us, and not writable by group or
// others: the start-up check and every operation hold it to this rule.
inline constexpr SafetyRule kWorkFolderRule{FileKind::kDirectory, FileOwner::kRootOrUs, true};
bool usable_directory(const std::string &path, std::string &message);

// "%s-%d.%d.%d" of a version record, with the product mapped to one component.
std::string version_folder(const i_productversion &pv);

// A product at a version, owning its product text; view() lends the C record.
class ProductVersion {
 public:
  ProductVersion(const char *product, int major, int minor, int release);
  ProductVersion(const char *product, const int version[3]);
  ProductVersion(const ProductVersion &) = delete;  // the record points into product_
  ProductVersion &operator=(const ProductVersion &) = delete;
  const i_productversion *view() const { return &record_; }

 private:
  std::string product_;
  bool has_product_;
  i_productversion record_{};
};

// The temporary directory (made when missing) and the work directory of one
// archive-level operation, both checked. Either empty with `message` set
// when they cannot be used.
struct WorkDirs {
  std::string tmp;
  std::string work;
};
bool work_dirs(const i_productversion &pv, WorkDirs &dirs, std::string &message);

// The first free name for pv's work directory below ArchivePath. Asked again
// once the extraction directories exist, it never names one of them (the
// temporary directory may be the archive directory).
bool free_work_dir(const i_productversion &pv, std::string &work, std::string &message);

// The start of an install or uninstall of one archive: the archive must
// exist, the directories are checked, and pv's extraction directory is made
// afresh (pkg::make_free_work_folder: `extraction` names the folder made).
// False with the failure message otherwise.
bool prepare_single(const char *archive, const i_productversion &pv, WorkDirs &dirs,
                    std::string &extraction, std::string &message);

// The archive directory (RadivPath), checked; false with the accessor's or
// the check's message.
bool archive_directory(std::string &dir, std::string &message);

// The name of pv's extraction directory below the temporary directory,
// normalised; pkg::make_free_work_folder may take another one.
std::string extraction_dir(const std::string &tmp, const i_productversion &pv);

// Unpacks a compressed archive, stored names without their first component,
// with the archive library's status texts in the status bar.
bool unpack(const char *archive, const std::string &dir, std::string &message);

// The last component of the normalised archive path.
std::string archive_file_name(const char *archive);

// Deletes an archive and its ".md5" file.
void delete_archive_pair(const std::string &archive);

// The archive directory's check before a combined install uses it (a
// missing setting or directory is left for the download to report or make).
bool archive_dir_usable(std::string &message);

// `reason`, or where to look when a failed step gave none: a failure
// message always carries something to go on.
std::string reason_or_log(const std::string &reason);

// Whether installer.xml can take the record of an operation: the file is
// written again unchanged, through the database's own writer, before the
// operation changes anything. False with the reason.
bool record_writable(std::string &message);

// The reason of a record that could not be written after the package
// operation itself succeeded.
std::string record_failure(const std::string &what, const char *db_message);

// Writes `message` to a caller's error buffer.
void put(char *err, std::size_t errlen, const std::string &message);

// Closes the status bar when the combined operation returns, on every path.
class StatusBarCloser {
 public:
  StatusBarCloser() = default;
  ~StatusBarCloser();
  StatusBarCloser(const StatusBarCloser &) = delete;
  StatusBarCloser &operator=(const StatusBarCloser &) = delete;
};

}  // namespace korvane::ops
