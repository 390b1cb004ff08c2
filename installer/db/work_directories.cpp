// installer.xml's path and the working directories it names.
#include "installer/db/work_directories.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "i_installer_db.h"
#include "installer/db/installer_xml.h"
#include "installer_common.h"
#include "platform/path_checks.h"

namespace korvane::db {

std::optional<std::string> installer_setting(MXML_NODE *base, const char *name) {
  // For example, "TmpPath" looks up "Installer:TmpPath". A missing or empty element gives nullopt.
  return text_of(base, (std::string("Installer:") + name).c_str());
}

std::optional<std::string> installer_setting(const char *name, std::string &message) {
  bool read_failed = false;
  auto doc = load_installer_xml(message, &read_failed);
  std::optional<std::string> value;
  if (doc) value = installer_setting(doc->base(), name);
  // An unreadable file keeps the reader's message; text that is not XML
  // reads as a missing element.
  if (!value && !read_failed) message = std::string(name) + " key does not exist in XML";
  return value;
}

}  // namespace korvane::db

using namespace korvane::db;

namespace {

constexpr size_t kPathBlock = 1024;

char *directory_setting(const char *element, char *err, size_t errlen) {
  std::string message;
  const std::optional<std::string> value = installer_setting(element, message);
  if (!value) {
    put_error(err, errlen, message);
    return nullptr;
  }
  // The caller owns this strdup copy and frees it.
  return strdup(value->c_str());
}

char *fixed_copy(const std::string &path) { return i_fix_path(path.c_str()); }

}  // namespace

// Both parameters are ignored; the only null answer comes from a failed allocation.
extern "C" char *i_installerxml_path(char *, size_t) {
  const std::string path = installer_xml_path();
  // Always at least kPathBlock bytes: a 40-character path still gets 1024 zeroed bytes, and the
  // zero fill terminates the copy.
  char *out = static_cast<char *>(std::calloc(std::max(kPathBlock, path.size() + 1), 1));
  if (out) std::memcpy(out, path.data(), path.size());
  return out;
}

extern "C" char *i_tmppath(char *err, size_t errlen) {
  return directory_setting("TmpPath", err, errlen);
}

extern "C" char *i_marchpath(char *err, size_t errlen) {
  return directory_setting("RadivPath", err, errlen);
}

extern "C" char *i_installpath(char *err, size_t errlen) {
  return directory_setting("InstallPath", err, errlen);
}

extern "C" char *i_archivepath(const i_productversion *pv, char *err, size_t errlen) {
  char *backup_dir = directory_setting("ArchivePath", err, errlen);
  if (!backup_dir) return nullptr;
  const std::string backup = backup_dir;
  std::free(backup_dir);

  // Missing parts fall back to "unknown" and "0.0.0"; for example, product Foo at 1.2.3 gives
  // Foo-1.2.3.
  const std::string product = pv && pv->product ? pv->product : "unknown";
  const std::string version = pv ? std::to_string(pv->major) + "." + std::to_string(pv->minor) +
                                       "." + std::to_string(pv->release)
                                 : "0.0.0";
  const std::string name = product + "-" + version;
  // The product comes from the caller and is joined into a path, so a name with a ".." component
  // is refused before any directory is probed.
  if (korvane::has_dotdot_component(name)) {
    put_error(err, errlen, "invalid product name for a work directory: " + product);
    return nullptr;
  }
  // Every candidate is distinct (nothing is cut), so the walk ends at the
  // first free name; the bound only guards against a folder that answers
  // "exists" to everything.
  for (int n = 0; n < INT_MAX; ++n) {
    // Tries ArchivePath/Foo-1.2.3, then Foo-1.2.3-1, Foo-1.2.3-2 and so on. The first name that
    // does not exist is returned as i_fix_path's malloc'd result.
    const std::string candidate =
        backup + "/" + name + (n == 0 ? std::string() : "-" + std::to_string(n));
    char *path = fixed_copy(candidate);
    // A failed i_fix_path ends the walk and gives the "no free work directory" error.
    if (!path) break;
    if (!i_directory_exist(path)) return path;
    std::free(path);
  }
  put_error(err, errlen, "no free work directory in " + backup);
  return nullptr;
}
