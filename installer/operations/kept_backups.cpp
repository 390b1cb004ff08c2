#include "installer/operations/kept_backups.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/db/installer_xml.h"
#include "installer/db/work_directories.h"
#include "installer/operations/leftovers.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/private_files.h"
#include "installer_common.h"
#include "platform/folder_walk.h"
#include "platform/replace_file.h"

namespace korvane::ops {
namespace {

constexpr const char *kMarker = "upgrade";

struct Copy {
  std::string product;  // mapped as folder names are, so one line each
  std::string version;
  std::string install_path;
  bool operator==(const Copy &) const = default;
};

std::string version_text(int major, int minor, int release) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
}

Copy copy_of(const char *product, const std::string &version, const std::string &install_path) {
  return {escape_for_folder(product ? product : ""), version,
          escape_for_folder(fix_path(install_path))};
}

std::string marker_text(const Copy &c) {
  return "product=" + c.product + "\nversion=" + c.version + "\ninstall_path=" + c.install_path +
         "\n";
}

// The copy a work folder's marker names; none for a folder without one.
std::optional<Copy> read_marker(const std::string &folder) {
  struct stat st {};
  const std::string path = folder + "/" + kMarker;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  char err[256] = "";
  size_t len = 0;
  std::unique_ptr<char, decltype(&std::free)> text(i_read_file(path.c_str(), &len, err, sizeof err),
                                                    &std::free);
  if (!text) return std::nullopt;
  Copy c;
  std::string line;
  for (char ch : std::string(text.get(), len)) {
    if (ch != '\n') {
      line += ch;
      continue;
    }
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    if (key == "product") c.product = value;
    if (key == "version") c.version = value;
    if (key == "install_path") c.install_path = value;
    line.clear();
  }
  if (c.product.empty() || c.version.empty()) return std::nullopt;
  return c;
}

bool is_folder(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> folders_in(const std::string &dir) {
  std::vector<std::string> out;
  for (const std::string &name : names_in(dir))
    if (is_folder(dir + "/" + name)) out.push_back(dir + "/" + name);
  return out;
}

// Where a folder's name lies in the order NAME, NAME-1, NAME-2, ...; after
// them a name of another form.
unsigned long order_of(const std::string &folder, const std::string &first) {
  if (folder == first) return 0;
  const std::string prefix = first + "-";
  if (folder.compare(0, prefix.size(), prefix) != 0) return ULONG_MAX;
  const std::string rest = folder.substr(prefix.size());
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return ULONG_MAX;
  return std::strtoul(rest.c_str(), nullptr, 10);
}

}  // namespace

std::string upgrade_work_dir(const std::string &fresh, const i_productversion &old_pv,
                             const std::string &install_path, bool &resumed) {
  resumed = false;
  const Copy wanted = copy_of(
      old_pv.product, version_text(old_pv.major, old_pv.minor, old_pv.release), install_path);
  // A kept folder is found by its marker wherever its name lies: one before
  // it in the order of names (NAME, NAME-1, ...) may be gone. Of several,
  // the first in that order holds the backups made before the first
  // interruption.
  const std::string first = fix_path(folder_of(fresh) + "/" + version_folder(old_pv));
  std::optional<std::pair<unsigned long, std::string>> kept;
  for (const std::string &folder : folders_in(folder_of(fresh))) {
    if (folder == fresh) continue;
    const auto marked = read_marker(folder);
    if (!marked || !(*marked == wanted)) continue;
    const unsigned long number = order_of(folder, first);
    if (!kept || number < kept->first) kept.emplace(number, folder);
  }
  if (kept) {
    resumed = true;
    return kept->second;
  }
  std::string err;
  if (!pkg::ensure_private_dir(fresh) ||
      !replace_file_contents(fresh + "/" + kMarker, marker_text(wanted), err))
    i_debuglog("upgrade: unable to mark work directory %s: %s\r\n", fresh.c_str(), err.c_str());
  return fresh;
}

void forget_kept_backups(const std::string &backups, const char *product,
                         const std::string &install_path) {
  const Copy gone = copy_of(product, "", install_path);
  for (const std::string &folder : folders_in(backups)) {
    auto marked = read_marker(folder);
    if (!marked) continue;
    marked->version.clear();
    if (*marked == gone) i_deltree(folder.c_str());
  }
}

void remove_stale_kept_backups() {
  std::string message;
  auto doc = db::load_installer_xml(message);
  if (!doc) return;
  const auto backups = db::installer_setting(doc->base(), "ArchivePath");
  if (!backups) return;
  std::vector<Copy> recorded;
  for (MXML_NODE *package : db::matches(doc->base(), "Installer:Package")) {
    const auto number = [&](const char *name) {
      return i_atoi(db::text_or_empty(package, name).c_str());
    };
    recorded.push_back(copy_of(db::text_or_empty(package, "product").c_str(),
                               version_text(number("VersionMajor"), number("VersionMinor"),
                                            number("VersionRelease")),
                               db::text_or_empty(package, "InstallPath")));
  }
  doc.reset();
  remove_left_folders(fix_path(*backups), [&](int folder, const std::string &path) {
    // Read through the folder's descriptor: the marker read is the one of
    // the folder that goes.
    const auto marked = read_marker(descriptor_path(folder));
    if (!marked) return false;
    for (const Copy &c : recorded)
      if (c == *marked) return false;
    i_debuglog("removing the work directory %s of a finished upgrade\r\n", path.c_str());
    return true;
  });
}

}  // namespace korvane::ops
