/*
 * Turns a package description's File elements into copy records and keeps every record inside the
 * unpacked package folder. file_list walks the elements in order and fills owner, group and mode
 * from each element or from the description's defaults. It refuses ".." components in the name and
 * in the part of the destination below the install path, expands non-folder names as glob
 * patterns, and checks each match through one PackageLinks that caches the real paths of folders
 * for the whole call. Any refusal drops the whole list and writes a message into err.
 * i_populate_files_st copies the records into a calloc'd C array, which i_install_files_free
 * releases.
 */
#include "installer/common/boundary_log.h"
#include "installer/package/file_list.h"

#include <glob.h>
#include <unistd.h>
#include <sys/stat.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <unordered_map>

#include "installer/common/common_internal.h"
#include "installer/package/package_text.h"
#include "installer/package/typed_glob.h"
#include "installer_common.h"
#include "installer_package.h"
#include "platform/path_checks.h"

namespace korvane::pkg {
namespace {

int type_of(const char *type) {
  // A missing Type, or one that is not among the four names (compared without case), gives a plain
  // file.
  if (!type) return I_FILE_PLAIN;
  if (strcasecmp(type, "Exec") == 0) return I_FILE_EXEC;
  if (strcasecmp(type, "Conf") == 0) return I_FILE_CONF;
  if (strcasecmp(type, "Doc") == 0) return I_FILE_DOC;
  if (strcasecmp(type, "Dir") == 0) return I_FILE_DIR;
  return I_FILE_PLAIN;
}

// Base 8 stops at the first non-octal digit: "0644" gives 420 and "755" gives 493, while a missing
// value gives mode 0.
int octal(const char *text) { return text ? int(std::strtol(text, nullptr, 8)) : 0; }

std::optional<std::string> text_of(const char *v) {
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// nullopt stands for any realpath failure, with errno left as realpath set it; the buffer that
// realpath allocates is released through FreeDeleter.
std::optional<std::string> real(const std::string &path) {
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Strictly below, so the folder itself does not count. With folder "/pkg", "/pkg/a" is below, but
// "/pkg" and "/pkgx/a" are not. "/" holds every path, and an empty folder holds none.
bool lies_below(const std::string &path, const std::string &folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Links in the package count as what they lead to, but only when that lies
// inside the unpacked package folder: nothing outside it is ever read.
class PackageLinks {
 public:
  // root_ is empty when the package folder cannot be resolved. inside then refuses every source,
  // while folder_inside lets every pattern pass.
  explicit PackageLinks(const std::string &pkgdir)
      : fixed_(pkgdir), root_(real(pkgdir).value_or("")) {}

  // A link is resolved fully. Anything else has only its parent folder resolved (cached in
  // folders_) and its name appended, so the files of one folder cost a single realpath. A source
  // that lstat cannot see is refused.
  bool inside(const std::string &source) {
    if (root_.empty()) return false;
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return false;
    std::optional<std::string> resolved;
    if (S_ISLNK(st.st_mode)) {
      // A link to nothing reads nothing: it stays, and its copy fails.
      resolved = real(source);
      // errno is read straight after realpath fails; any error other than a missing target refuses
      // the link.
      if (!resolved) return errno == ENOENT;
    } else {
      // Only the folder can lead elsewhere; a pattern's files share it.
      const auto slash = source.rfind('/');
      // "a.so" has folder ".", "/a.so" has "/", and "/pkg/lib/a.so" has "/pkg/lib".
      const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : source.substr(0, slash);
      auto found = folders_.find(folder);
      if (found == folders_.end()) found = folders_.emplace(folder, real(folder)).first;
      if (found->second) resolved = *found->second + "/" + source.substr(slash + 1);
    }
    return resolved && lies_below(*resolved, root_);
  }

  // The folders a pattern names before its first wildcard lie inside too:
  // asked when nothing matches, so that the package's files are not dropped
  // unseen behind a link that leads elsewhere.
  bool folder_inside(const std::string &pattern_path) {
    // Without a resolved package folder there is nothing to compare against, so no pattern is
    // refused here.
    if (root_.empty()) return true;
    // The package folder's own name may hold wildcards: it matches itself.
    std::string folder =
        pattern_path.substr(0, pattern_path.find_first_of("*?[\\", fixed_.size()));
    // The deepest folder on the way that is there is the one that tells.
    for (auto slash = folder.rfind('/'); slash != std::string::npos && slash > fixed_.size();
         slash = folder.rfind('/')) {
      folder.resize(slash);
      auto found = folders_.find(folder);
      if (found == folders_.end()) found = folders_.emplace(folder, real(folder)).first;
      // The first folder on the way that resolves decides; one that does not resolve sends the
      // loop a level up, and when none resolves the pattern passes.
      if (found->second) return *found->second == root_ || lies_below(*found->second, root_);
    }
    return true;
  }

 private:
  std::string fixed_;
  std::string root_;
  // The real path of each folder asked about, or nullopt for one that does not resolve; it is
  // shared by inside and folder_inside for the whole list.
  std::unordered_map<std::string, std::optional<std::string>> folders_;
};

// The part of a destination folder that the package chose: what lies below
// the install path, or the whole of it.
std::string chosen_part(const std::string &destdir, const char *install_path) {
  // With install path "/opt/app", destination "/opt/app/lib" gives "/lib", while "/srv/x" and
  // "/opt/application" are returned whole because the match needs a '/' boundary.
  const std::string folder = fix_path(destdir);
  const std::string base = fix_path(install_path);
  if (folder.compare(0, base.size(), base) == 0 &&
      (folder.size() == base.size() || folder[base.size()] == '/'))
    return folder.substr(base.size());
  return folder;
}

// Frees the glob result on every return from expand, the no-match return included.
struct GlobOwner {
  glob_t g{};
  ~GlobOwner() { globfree(&g); }
};

// The package's files that a pattern names, sorted by strcmp so that the
// order never depends on the locale; folders, "." and ".." dropped.
std::vector<std::string> expand(const std::string &fixed_pkgdir, const std::string &pattern_path) {
  // Only the name part is a pattern: the package folder matches itself.
  std::string pattern = glob_escape(fixed_pkgdir) + pattern_path.substr(fixed_pkgdir.size());
  GlobOwner owner;
  std::vector<std::string> names;
  // GLOB_MARK appends '/' to folders so that the loop below can skip them, and GLOB_NOSORT leaves
  // the order to the strcmp sort. Any nonzero result, no match included, gives an empty list.
  if (typed_glob(pattern.c_str(), GLOB_MARK | GLOB_NOSORT, &owner.g) != 0) {
    i_debuglog("Pattern match for %s not found\r\n", pattern_path.c_str());
    return names;
  }
  std::vector<std::string> matches(owner.g.gl_pathv, owner.g.gl_pathv + owner.g.gl_pathc);
  std::sort(matches.begin(), matches.end(),
            [](const std::string &a, const std::string &b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
  for (const auto &m : matches) {
    if (m.empty() || m.back() == '/') continue;
    std::string base = base_name(m);
    if (base == "." || base == "..") continue;
    // Matches that do not begin with the package folder's text are skipped. The rest keep only the
    // part after it, so "/pkg/lib/a.so" becomes "lib/a.so" before fix_path.
    if (m.compare(0, fixed_pkgdir.size(), fixed_pkgdir) != 0) continue;
    names.push_back(fix_path(m.substr(fixed_pkgdir.size())));
  }
  return names;
}

}  // namespace

std::string real_package_folder(const char *pkgdir) {
  // Empty when the folder cannot be resolved; a null pkgdir is taken as empty text.
  return real(fix_path(pkgdir ? pkgdir : "")).value_or("");
}

bool open_file_inside(int fd, const std::string &real_folder) {
  char target[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // readlink does not add a terminator. A result that fills the whole buffer may be cut short, so
  // it is refused, as is any readlink failure.
  const ssize_t n = ::readlink(proc.c_str(), target, sizeof target);
  return n > 0 && std::size_t(n) < sizeof target &&
         lies_below(std::string(target, std::size_t(n)), real_folder);
}

std::optional<std::vector<FileRecord>> file_list(MXML_NODE *doc, const char *install_path,
                                                 const char *pkgdir, char *err,
                                                 std::size_t errlen, Listed listed) {
  std::vector<FileRecord> records;
  int count = 0;
  // files_owner frees only the array of pointers, not the nodes.
  MXML_NODE **files = MXML_node_scan_matches(doc, "InstallPackage:Files:File", &count);
  std::unique_ptr<MXML_NODE *, FreeDeleter> files_owner(files);
  const char *default_owner = value(doc, "InstallPackage:Files:DefaultOwner");
  const char *default_group = value(doc, "InstallPackage:Files:DefaultGroup");
  const char *dir_perms = value(doc, "InstallPackage:Files:DefaultDirPerms");
  const char *file_perms = value(doc, "InstallPackage:Files:DefaultFilePerms");
  const std::string fixed_pkgdir = fix_path(pkgdir ? pkgdir : "");
  PackageLinks links(fixed_pkgdir);

  for (int k = 0; k < count; ++k) {
    MXML_NODE *file = files[k];
    const char *name = value(file, "Name");
    const char *destination = value_either(file, "MacOSXInstallPath", "DefaultInstallPath");
    // Elements for another OS and elements without a destination are skipped, not refused; a null
    // install_path skips every element.
    if (!i_limitos_match(value(file, "LimitOS")) || !install_path || !destination) continue;

    FileRecord base;
    base.type = type_of(value(file, "Type"));
    // With kConfigs this filter comes before the path checks, so other elements are neither listed
    // nor checked.
    if (listed == Listed::kConfigs && base.type != I_FILE_CONF) continue;
    const char *chown_name = value(file, "chown");
    const char *chgrp_name = value(file, "chgrp");
    base.owner = text_of(chown_name ? chown_name : default_owner);
    base.group = text_of(chgrp_name ? chgrp_name : default_group);
    const char *chmod_text = value(file, "chmod");
    // The mode comes from chmod; otherwise it comes from DefaultDirPerms for a Dir element and
    // from DefaultFilePerms for the rest.
    base.mode = octal(chmod_text ? chmod_text : (base.type == I_FILE_DIR ? dir_perms : file_perms));

    std::string name_text = name ? name : "";
    if (has_dotdot_component(fix_path(name_text))) {
      put_message(err, errlen, "refused package path: %s", name_text.c_str());
      return std::nullopt;
    }
    auto destdir = substitute(destination, install_path);
    if (!destdir) {
      put_message(err, errlen, "path too long: %s", destination);
      return std::nullopt;
    }
    // Only the package's own part of the destination is checked, so the install path's own text
    // does not decide the refusal.
    if (has_dotdot_component(chosen_part(*destdir, install_path))) {
      put_message(err, errlen, "refused package path: %s", destination);
      return std::nullopt;
    }

    std::vector<std::string> names;
    // A Dir element is taken by name, without glob expansion or a link check. Only a final "." is
    // refused here, since a ".." component was refused above.
    if (base.type == I_FILE_DIR) {
      std::string last = base_name(fix_path(name_text));
      if (last == "." ) {
        put_message(err, errlen, "refused package path: %s", name_text.c_str());
        return std::nullopt;
      }
      names.push_back(name_text);
    } else {
      // The full glob pattern: the package folder, a '/', then the element's Name.
      std::string pattern_path = fix_path(fixed_pkgdir + "/" + name_text);
      if (too_long(pattern_path)) {
        put_message(err, errlen, "path too long: %s", pattern_path.c_str());
        return std::nullopt;
      }
      names = expand(fixed_pkgdir, pattern_path);
      // No match is not an error by itself; the list is refused only when a folder on the
      // pattern's way leads outside the package.
      if (names.empty() && !links.folder_inside(pattern_path)) {
        put_message(err, errlen, "refused package link: %s", pattern_path.c_str());
        return std::nullopt;
      }
    }
    for (const auto &n : names) {
      FileRecord r = base;
      // Each match keeps its source under the package folder but lands by its base name directly
      // in destdir, so "lib/a.so" with destdir "/opt/app/lib" gives "/opt/app/lib/a.so".
      r.source = fix_path(fixed_pkgdir + "/" + n);
      // In the form the journal holds it: a "." in the package's path would
      // make the run write records it refuses to read back.
      r.destination = canonical_path(*destdir + "/" + base_name(fix_path(n)));
      if (too_long(r.source) || too_long(r.destination)) {
        put_message(err, errlen, "path too long: %s",
                    too_long(r.source) ? r.source.c_str() : r.destination.c_str());
        return std::nullopt;
      }
      // Checked on each match after expansion, so a link that a pattern matched is judged by where
      // it leads.
      if (base.type != I_FILE_DIR && !links.inside(r.source)) {
        put_message(err, errlen, "refused package link: %s", r.source.c_str());
        return std::nullopt;
      }
      records.push_back(std::move(r));
    }
  }
  // Records follow element order, and each element's matches follow strcmp order.
  return records;
}

}  // namespace korvane::pkg

using korvane::pkg::FileRecord;

extern "C" i_install_files_st *i_populate_files_st(MXML_NODE *doc, const char *install_path,
                                                   const char *pkgdir, int *count, char *err,
                                                   size_t errlen) {
  return korvane::at_c_boundary(nullptr, [&]() -> i_install_files_st * {
    auto list = korvane::pkg::file_list(doc, install_path, pkgdir, err, errlen);
    // A refused list and an empty one both give nullptr and leave *count untouched; err is written
    // only for a refusal.
    if (!list || list->empty()) return nullptr;
    // calloc zeroes each entry, so owner and group stay null unless they are set below.
    auto *out = static_cast<i_install_files_st *>(std::calloc(list->size(), sizeof(i_install_files_st)));
    if (!out) return nullptr;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const FileRecord &r = (*list)[i];
      out[i].source = i_strdup(r.source.c_str());
      out[i].destination = i_strdup(r.destination.c_str());
      out[i].type = r.type;
      out[i].mode = r.mode;
      // An absent owner or group stays null rather than becoming an empty string.
      out[i].owner = r.owner ? i_strdup(r.owner->c_str()) : nullptr;
      out[i].group = r.group ? i_strdup(r.group->c_str()) : nullptr;
    }
    if (count) *count = int(list->size());
    return out;
  }, korvane::log_reason("i_populate_files_st"));
}

extern "C" int i_install_files_free(i_install_files_st *files, int count) {
  // Returns 0 only for a null array; count must be the one that i_populate_files_st reported.
  if (!files) return 0;
  for (int i = 0; i < count; ++i) {
    std::free(files[i].source);
    std::free(files[i].destination);
    std::free(files[i].owner);
    std::free(files[i].group);
  }
  std::free(files);
  return 1;
}
