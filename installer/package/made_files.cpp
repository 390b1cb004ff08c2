/*
 * Removes leftover files that earlier runs created where nothing existed, and lists the file
 * destinations a package installs. `remove_files_runs_made` reads the work folder's journal and
 * filters its entries. For each remaining path it reaches the file through a `DestinationWalk`
 * without following links, and unlinks it only while its recorded identity still matches.
 * `package_destinations` builds the `keep` set from package.xml, normalised with `fix_path` so it
 * compares equal to the journal's paths. Failures are only logged.
 */
#include "installer/package/made_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "installer/package/destination_walk.h"
#include "installer/package/file_journal.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"

namespace korvane::pkg {

void remove_files_runs_made(const std::string &workdir, const char *install_path,
                            const std::set<std::string> &keep) {
  const JournalView view = read_journal(workdir);
  DestinationWalk walk(install_path);
  for (const std::string &path : view.order) {
    const JournalEntry &e = view.entries.at(path);
    // Skipped: paths the run never changed, paths that held something before the run, folders,
    // destinations of the current version, and anything outside the install path.
    if (!e.changed || e.existed || e.folder || keep.count(path) ||
        !below_install_path(install_path, path))
      continue;
    WalkFault fault;
    const auto place = walk.place(path, false, fault);
    struct stat st {};
    // No place, a failed lstat-style lookup (links are not followed) or a folder now at the path:
    // nothing to remove here.
    if (!place || ::fstatat(place->folder, place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(st.st_mode))
      continue;
    if (!e.still_ours(st)) {
      // An administrator's file put there since: it is not the run's to take.
      i_debuglog("%s(): leaving %s, which is not a file a run of ours wrote\r\n", kLogSource,
                 path.c_str());
      continue;
    }
    i_debuglog("%s(): removing %s, which an earlier run of another version made\r\n", kLogSource,
               path.c_str());
    // A failed unlink is only logged; the loop goes on and the caller is not told.
    if (::unlinkat(place->folder, place->name.c_str(), 0) != 0)
      i_debuglog("%s(): unable to remove %s: %s\r\n", kLogSource, path.c_str(),
                 std::strerror(errno));
  }
}

std::set<std::string> package_destinations(const char *pkgdir, const char *install_path) {
  std::set<std::string> out;
  char err[256] = "";
  Document doc(i_install_read_pkgxml(pkgdir, err, sizeof err));
  // An unreadable description or file list gives an empty set; the error text stays in the local
  // buffer and is dropped.
  if (!doc) return out;
  if (auto files = file_list(doc.get(), install_path, pkgdir, err, sizeof err))
    for (const FileRecord &f : *files)
      if (f.type != I_FILE_DIR) out.insert(fix_path(f.destination));
  return out;
}

}  // namespace korvane::pkg
