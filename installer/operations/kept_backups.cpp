/*
 * Decides which work folders outlive their run and finds them again. Each folder a run creates
 * carries a marker naming the escaped product, the version and the canonical install path of the
 * copy it works on, plus the archive it works from. copy_work_dir scans the fresh folder's
 * siblings for a marker that matches the wanted copy and reuses the earliest in name order before
 * it makes a fresh folder. The start-up sweep reads installer.xml once into Records, keeps each
 * marked folder whose copy is still recorded as it was and whose journal holds changes, and
 * removes the rest, deleting their archive when no record names it. forget_kept_backups matches
 * markers on product and path only, ignoring version.
 */
#include "installer/operations/kept_backups.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/db/installer_xml.h"
#include "installer/db/work_directories.h"
#include "installer/operations/leftovers.h"
#include "installer/operations/operations_internal.h"
#include "installer/package/file_journal.h"
#include "installer/package/private_files.h"
#include "installer_common.h"
#include "platform/folder_removal.h"
#include "platform/folder_walk.h"
#include "platform/unique_fd.h"

namespace korvane::ops {
namespace {

// The marker's name is the one the first kept folders (an upgrade's) had.
constexpr const char *kMarker = "upgrade";

// Compared field by field through the defaulted ==. product and install_path hold escaped text, so
// a Copy built now and one read back from a marker compare equal only when both went through
// escape_for_folder.
struct Copy {
  std::string product;  // mapped as folder names are, so one line each
  std::string version;
  std::string install_path;
  bool operator==(const Copy &) const = default;
};

// What a work folder's marker says: the copy, and the archive its run
// works from (none in a marker of an older version).
struct Marker {
  Copy copy;
  std::string archive;
};

// For 2, 10 and 3 this gives "2.10.3". Markers and records both build the version this way, so
// they can be compared as plain strings.
std::string version_text(int major, int minor, int release) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
}

// A null product becomes empty text. The install path is passed through canonical_path before it
// is escaped, so differently written forms of one path that canonical_path folds together give the
// same Copy.
Copy copy_of(const char *product, const std::string &version, const std::string &install_path) {
  return {escape_for_folder(product ? product : ""), version,
          escape_for_folder(canonical_path(install_path))};
}

// Each field goes on its own key=value line. Product and install_path are already escaped, and the
// archive is escaped here, so control characters such as '\n' appear as %XX and no value can end a
// line early.
std::string marker_text(const Copy &c, const std::string &archive) {
  return "product=" + c.product + "\nversion=" + c.version + "\ninstall_path=" + c.install_path +
         "\narchive=" + escape_for_folder(archive) + "\n";
}

// The text escape_for_folder made of a path.
std::string unescaped(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Reverses %XX, so "a%2Fb" gives "a/b". A '%' too close to the end to have two characters
    // after it is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The marker of a work folder; none for a folder without one.
std::optional<Marker> read_marker(const std::string &folder) {
  struct stat st {};
  const std::string path = folder + "/" + kMarker;
  // lstat, not stat, so a link named like the marker is refused. Anything that is not a regular
  // file owned by the effective user is refused as well.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  char err[256] = "";
  size_t len = 0;
  std::unique_ptr<char, decltype(&std::free)> text(i_read_file(path.c_str(), &len, err, sizeof err),
                                                    &std::free);
  if (!text) return std::nullopt;
  Marker m;
  std::string line;
  // Only lines ended by '\n' are parsed, so a last line without one is ignored. A line without '='
  // has the whole line as its key and an empty value. Unknown keys are skipped, and a repeated key
  // keeps its last value.
  for (char ch : std::string(text.get(), len)) {
    if (ch != '\n') {
      line += ch;
      continue;
    }
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    if (key == "product") m.copy.product = value;
    if (key == "version") m.copy.version = value;
    // An older version wrote the path as it was recorded, "." and ".." too.
    if (key == "install_path")
      m.copy.install_path = escape_for_folder(canonical_path(unescaped(value)));
    if (key == "archive") m.archive = unescaped(value);
    line.clear();
  }
  // Product and version must both be present for a marker to count. A marker without an archive or
  // install_path line is still accepted.
  if (m.copy.product.empty() || m.copy.version.empty()) return std::nullopt;
  return m;
}

bool is_folder(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns the full paths of subfolders only. Entries that lstat finds to be links or files are
// dropped.
std::vector<std::string> folders_in(const std::string &dir) {
  std::vector<std::string> out;
  for (const std::string &name : names_in(dir))
    if (is_folder(dir + "/" + name)) out.push_back(dir + "/" + name);
  return out;
}

// Where a folder's name lies in the order NAME, NAME-1, NAME-2, ...; after
// them a name of another form.
unsigned long order_of(const std::string &folder, const std::string &first) {
  // With first ".../P-1.2.3", that name itself gives 0 and ".../P-1.2.3-2" gives 2. Names such as
  // ".../P-1.2.3-x" or ".../Q-1.0.0" give ULONG_MAX and so sort after every numbered name.
  if (folder == first) return 0;
  const std::string prefix = first + "-";
  if (folder.compare(0, prefix.size(), prefix) != 0) return ULONG_MAX;
  const std::string rest = folder.substr(prefix.size());
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return ULONG_MAX;
  return std::strtoul(rest.c_str(), nullptr, 10);
}

// What installer.xml records: each copy at its version, the archives named.
struct Records {
  std::vector<Copy> copies;
  std::set<std::string> archives;
  std::string radiv;
  bool read = false;
};

// A missing or unreadable installer.xml leaves read false and every field empty. Each package adds
// one Copy and its RadivName. Versions go through i_atoi and version_text, so they match the text
// a marker holds for the same numbers.
Records read_records() {
  Records out;
  std::string message;
  auto doc = db::load_installer_xml(message);
  if (!doc) return out;
  out.read = true;
  out.radiv = fix_path(db::installer_setting(doc->base(), "RadivPath").value_or(""));
  for (MXML_NODE *package : db::matches(doc->base(), "Installer:Package")) {
    const auto number = [&](const char *name) {
      return i_atoi(db::text_or_empty(package, name).c_str());
    };
    out.copies.push_back(copy_of(db::text_or_empty(package, "product").c_str(),
                                 version_text(number("VersionMajor"), number("VersionMinor"),
                                              number("VersionRelease")),
                                 db::text_or_empty(package, "InstallPath")));
    out.archives.insert(db::text_or_empty(package, "RadivName"));
  }
  return out;
}

// Matches exactly on product, version and install path. A copy recorded at a different version
// counts as not recorded.
bool recorded(const Records &records, const Copy &c) {
  for (const Copy &r : records.copies)
    if (r == c) return true;
  return false;
}

void drop_archive(const Records &records, const std::string &archive) {
  const std::string path = fix_path(archive);
  // Only a non-empty archive that lies directly in RadivPath (compared after fix_path) and whose
  // base name no record names is deleted. When no records were read, radiv is empty and nothing is
  // deleted.
  if (archive.empty() || records.radiv.empty() || folder_of(path) != records.radiv ||
      records.archives.count(base_name(path)))
    return;
  i_debuglog("removing the archive %s of a finished run\r\n", path.c_str());
  delete_archive_pair(path);
}

}  // namespace

bool copy_work_dir(const std::string &fresh, const i_productversion &pv,
                   const std::string &install_path, const std::string &archive, std::string &work,
                   bool &resumed, std::string &message) {
  resumed = false;
  const Copy wanted =
      copy_of(pv.product, version_text(pv.major, pv.minor, pv.release), install_path);
  // A kept folder is found by its marker wherever its name lies: one before
  // it in the order of names (NAME, NAME-1, ...) may be gone. Of several,
  // the first in that order holds the backups made before the first
  // interruption.
  const std::string first = fix_path(folder_of(fresh) + "/" + version_folder(pv));
  std::optional<std::pair<unsigned long, std::string>> kept;
  // Looks at the sibling folders of fresh, skipping fresh itself. Because the test is strictly
  // less-than, a tie in order keeps the folder met first.
  for (const std::string &folder : folders_in(folder_of(fresh))) {
    if (folder == fresh) continue;
    const auto marked = read_marker(folder);
    if (!marked || !(marked->copy == wanted)) continue;
    const unsigned long number = order_of(folder, first);
    if (!kept || number < kept->first) kept.emplace(number, folder);
  }
  // A kept folder is used as it is. No new marker is written, so its marker still names the
  // archive of the interrupted run.
  if (kept) {
    resumed = true;
    work = kept->second;
    return true;
  }
  // The marker is handed to make_work_folder together with the folder. On failure, the message
  // takes strerror(errno) as the call left it.
  if (!pkg::make_work_folder(fresh, {{kMarker, marker_text(wanted, archive)}})) {
    message = "could not create work directory " + fresh + ": " + std::strerror(errno);
    return false;
  }
  work = fresh;
  return true;
}

void remove_work_dir(const std::string &path) {
  // The parent is opened as a descriptor, and the folder is opened through it with O_NOFOLLOW. A
  // link put in the folder's place is therefore not followed, and both the test and the removal go
  // through the same descriptor.
  const UniqueFd parent(open_folder_itself(folder_of(path)));
  if (!parent) return;
  const std::string name = base_name(path);
  const UniqueFd folder(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return;
  // Only a folder that is ours or carries a marker is removed; anything else at that path stays.
  if (pkg::is_work_folder_at(folder.get()) || read_marker(descriptor_path(folder.get())))
    remove_work_dir_at(parent.get(), name, folder.get(), path);
}

void remove_work_dir_at(int parent, const std::string &name, int folder, const std::string &path) {
  // Work folders go through the package layer. Any other folder is removed here, with the journal
  // file and the marker named to remove_folder_at.
  if (pkg::is_work_folder_at(folder))
    pkg::remove_work_folder_at(parent, name, folder, path);
  else  // an older version's kept folder, or an empty one
    remove_folder_at(parent, name, folder, path, log_removal_failure,
                     {pkg::kJournalFile, kMarker});
}

void forget_kept_backups(const std::string &backups, const char *product,
                         const std::string &install_path) {
  // Built with an empty version, and each marker's version is cleared before the comparison.
  // Folders kept for any version of this product at this path therefore match.
  const Copy gone = copy_of(product, "", install_path);
  remove_left_folders(backups, [&](int folder, const std::string &) {
    auto marked = read_marker(descriptor_path(folder));
    if (!marked) return false;
    marked->copy.version.clear();
    return marked->copy == gone;
  });
}

// Reads installer.xml afresh, so the check sees the records as they stand now.
void drop_unrecorded_archive(const std::string &archive) { drop_archive(read_records(), archive); }

void remove_left_work_folders() {
  const Records records = read_records();
  // Without readable records nothing is removed, since no folder's copy could be judged finished.
  if (!records.read) return;
  std::set<std::string> done;
  // done holds each fixed path, so when TmpPath and ArchivePath name one directory it is swept
  // only once. A missing setting is skipped.
  for (const char *setting : {"TmpPath", "ArchivePath"}) {
    std::string ignored;
    const auto setting_dir = db::installer_setting(setting, ignored);
    if (!setting_dir || !done.insert(fix_path(*setting_dir)).second) continue;
    remove_left_folders(fix_path(*setting_dir), [&](int folder, const std::string &path) {
      // Everything is read through the folder's descriptor: what is checked
      // is the folder that goes.
      if (pkg::is_abandoned_temporary_at(base_name(path), folder)) {
        i_debuglog("removing the empty %s left by an earlier run\r\n", path.c_str());
        return true;
      }
      const std::string at = descriptor_path(folder);
      // A folder that is neither ours nor marked stays. A marked folder whose copy is recorded
      // stays when it is not ours or its journal is unfinished. Every other folder goes. The
      // journal is read only for a recorded folder of ours.
      const bool ours = pkg::is_work_folder_at(folder);
      const auto marked = read_marker(at);
      if (!ours && !marked) return false;  // another program's, or an older version's
      const bool unfinished = marked && recorded(records, marked->copy);
      const pkg::JournalView journal = unfinished && ours ? pkg::read_journal(at) : pkg::JournalView{};
      if (unfinished && (!ours || journal.unfinished())) {
        i_debuglog("keeping %s: it holds changes of an unfinished run on %s in %s\r\n",
                   path.c_str(), marked->copy.product.c_str(), marked->copy.install_path.c_str());
        if (!journal.trusted())
          i_debuglog("%s: its configuration backups may be the only copy of edits; the next "
                     "upgrade, reinstall or uninstall of %s in %s takes them from there\r\n",
                     pkg::journal_refusal(journal, path).c_str(),
                     unescaped(marked->copy.product).c_str(),
                     unescaped(marked->copy.install_path).c_str());
        return false;
      }
      // Only a marked folder whose copy is no longer recorded drops the archive its marker names.
      // A folder of ours without a marker drops no archive.
      if (marked && !unfinished) drop_archive(records, marked->archive);
      i_debuglog("removing %s left by an earlier run\r\n", path.c_str());
      return true;
    });
  }
}

}  // namespace korvane::ops
