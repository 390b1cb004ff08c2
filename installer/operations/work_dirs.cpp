// The directories of one package operation: temporary, work and extraction.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "i_gui.h"
#include "installer_archives.h"
#include "i_installer_db.h"
#include "installer/package/private_files.h"
#include "installer/common/common_internal.h"
#include "installer/operations/operations_internal.h"
#include "installer_common.h"
#include "platform/file_safety.h"
#include "platform/path_parts.h"
#include "radiv.h"

namespace korvane::ops {
namespace {

constexpr std::size_t kMessage = 256;

// Takes a malloc'ed text from the database accessors.
bool take(char *text, std::string &out) {
  // A null result means the accessor failed, with its reason in the error buffer. Otherwise the
  // text is copied into out and freed here.
  if (!text) return false;
  out = text;
  std::free(text);
  return true;
}

}  // namespace

bool usable_directory(const std::string &path, std::string &message) {
  // Extraction folders and kept archives are private to root (or this user).
  bool ok = check_path(path, kWorkFolderRule) == SafetyFault::kNone;
  if (!ok)
    message = path + " is not a safe directory (it must be a directory owned by root or this "
                     "user and not writable by group or others)";
  return ok;
}

bool free_work_dir(const i_productversion &pv, std::string &work, std::string &message) {
  // The work directory's name is formed from the product, so the name goes
  // through the same mapping as the extraction directory; the records keep
  // the real product.
  const std::string mapped = escape_for_folder(pv.product ? pv.product : "");
  // named is a copy of pv whose product points into mapped, which lives until the i_archivepath
  // call returns. pv itself is left unchanged.
  i_productversion named = pv;
  named.product = const_cast<char *>(mapped.c_str());
  char err[kMessage] = "";
  if (take(i_archivepath(&named, err, sizeof err), work)) return true;
  message = err;
  return false;
}

bool work_dirs(const i_productversion &pv, WorkDirs &dirs, std::string &message) {
  char err[kMessage] = "";
  // The temporary path and the work path are both read before anything is made, so a failing
  // accessor creates no directory.
  if (!take(i_tmppath(err, sizeof err), dirs.tmp)) {
    message = err;
    return false;
  }
  if (!free_work_dir(pv, dirs.work, message)) return false;
  dirs.tmp = fix_path(dirs.tmp);
  if (!i_directory_exist(dirs.tmp.c_str()) && !i_mkdir(dirs.tmp.c_str())) {
    message = "Unable to create temp directory: " + dirs.tmp + "\r\n";
    return false;
  }
  if (!usable_directory(dirs.tmp, message)) return false;
  // The work folder's parent is made when missing. A failed mkdir is not reported here;
  // usable_directory then fails and sets the message.
  const std::string backups = folder_of(dirs.work);
  if (!i_directory_exist(backups.c_str())) i_mkdir(backups.c_str());
  return usable_directory(backups, message);
}

bool prepare_single(const char *archive, const i_productversion &pv, WorkDirs &dirs,
                    std::string &extraction, std::string &message) {
  // A null or missing archive fails before any directory is read or made.
  if (!archive || !i_file_exist(archive)) {
    message = std::string("RADIV package ") + (archive ? archive : "") + " not found";
    return false;
  }
  if (!work_dirs(pv, dirs, message)) return false;
  extraction = extraction_dir(dirs.tmp, pv);
  if (pkg::make_free_work_folder(extraction)) return true;
  message = "could not create extraction path " + extraction;
  return false;
}

std::string extraction_dir(const std::string &tmp, const i_productversion &pv) {
  return fix_path(tmp + "/" + version_folder(pv));
}

bool unpack(const char *archive, const std::string &dir, std::string &message) {
  char err[kMessage] = "";
  if (radiv_extract_archive(archive, 1, dir.c_str(), 0, 1, radiv_status_callback, err, sizeof err))
    return true;
  message = err;
  return false;
}

std::string archive_file_name(const char *archive) {
  return base_name(fix_path(archive ? archive : ""));
}

void delete_archive_pair(const std::string &archive) {
  i_delete_file(archive.c_str());
  i_delete_file((archive + ".md5").c_str());
}

bool archive_directory(std::string &dir, std::string &message) {
  char err[kMessage] = "";
  if (!take(i_marchpath(err, sizeof err), dir)) {
    message = err;
    return false;
  }
  dir = fix_path(dir);
  struct stat st {};
  // A path that lstat cannot reach passes without the check, leaving a missing directory to the
  // caller. An existing one must meet kWorkFolderRule.
  return ::lstat(dir.c_str(), &st) != 0 || usable_directory(dir, message);
}

bool archive_dir_usable(std::string &message) {
  std::string dir, problem;
  // A failed accessor leaves dir empty, so a missing setting passes too. Only an existing but
  // unsafe directory makes this fail.
  if (archive_directory(dir, problem) || dir.empty()) return true;  // a missing setting: the download tells
  message = problem;
  return false;
}

void put(char *err, std::size_t errlen, const std::string &message) {
  set_error(err, errlen, message);
}

StatusBarCloser::~StatusBarCloser() { i_destroy_statusbar(); }

ProductVersion::ProductVersion(const char *product, int major, int minor, int release)
    : product_(product ? product : ""), has_product_(product != nullptr) {
  // record_.product points into product_, which is never changed after construction, so the
  // pointer stays valid. A null product stays null in the record instead of becoming empty text.
  record_.product = has_product_ ? product_.data() : nullptr;
  record_.major = major;
  record_.minor = minor;
  record_.release = release;
}

ProductVersion::ProductVersion(const char *product, const int version[3])
    : ProductVersion(product, version[0], version[1], version[2]) {}

}  // namespace korvane::ops
