#include "installer/package/file_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "i_gui.h"
#include "installer/common/common_internal.h"
#include "installer/package/destination_walk.h"
#include "installer/package/package_text.h"
#include "installer/package/private_files.h"
#include "installer_common.h"
#include "platform/path_parts.h"
#include "platform/regular_file_open.h"
#include "platform/write_all.h"

namespace korvane::pkg {
namespace {

// Each record is words, then "LENGTH:" and that many bytes (a path or a
// text), then a newline: a path may hold any byte.
//   was F|D MODE UID GID INO SIZE MTIME LEN:PATH   before a change to what is there
//   none F|D LEN:PATH                              before making what is not there
//   wrote INO SIZE MTIME LEN:PATH                  the file a run puts there
//   back LEN:PATH                                  put back as it was found
//   inherited LEN:TEXT                             backups an older version kept
//   journal LEN:VERSION                            the first record
constexpr const char *kJournal = "journal";
constexpr const char *kLegacyProgress = "progress";

// What no journal of ours exceeds: a record's words, its text (a path of
// ours is at most kMaxPath bytes), the whole file.
constexpr std::size_t kMaxWords = 160;
constexpr std::size_t kMaxText = 4096;
constexpr off_t kMaxJournal = off_t(256) << 20;

thread_local FileJournal *attached = nullptr;

std::string record(const std::string &words, const std::string &tail) {
  return words + " " + std::to_string(tail.size()) + ":" + tail + "\n";
}

std::string identity_words(const FileIdentity &id) {
  return std::to_string(id.ino) + " " + std::to_string(id.size) + " " + std::to_string(id.mtime_ns);
}

std::optional<std::string> file_text(const std::string &path) {
  UniqueFd in(open_regular_nofollow(AT_FDCWD, path.c_str(), O_RDONLY, 0));
  if (!in) return std::nullopt;
  std::size_t len = 0;
  std::string why;
  MallocText text = read_open_file(in.get(), len, why);
  if (!text) return std::nullopt;
  return std::string(text.get(), len);
}

// An open file's content from its start; its offset stays where it was.
std::optional<std::string> read_from_start(int fd) {
  std::string out;
  char buf[8192];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, std::size_t(n));
    at += n;
  }
}

// Backups without a journal: an older version's, whose progress record (if
// any) is all that tells how far its run got.
std::optional<std::string> inherited_backups(const std::string &workdir) {
  if (!i_directory_exist((workdir + "/configs").c_str())) return std::nullopt;
  return file_text(workdir + "/" + kLegacyProgress).value_or("");
}

// The journal file's text, read only up to the size no journal of ours
// reaches; nullopt when there is none, `refused` set when it is larger.
std::optional<std::string> journal_text(int fd, std::string &refused) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (st.st_size > kMaxJournal) {
    refused = "larger than a journal of ours";
    return std::nullopt;
  }
  std::size_t len = 0;
  std::string why;
  MallocText text = read_open_file(fd, len, why);
  if (!text) return std::nullopt;
  return std::string(text.get(), len);
}

// A number as the writer puts it: decimal digits, a '-' first only where
// `negative` may be; nullopt for anything else or beyond 64 bits.
std::optional<long long> number(std::string_view word, bool negative = false) {
  const bool minus = negative && !word.empty() && word[0] == '-';
  if (minus) word.remove_prefix(1);
  if (word.empty() || word.size() > 20) return std::nullopt;
  unsigned long long n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned long long digit = unsigned(c - '0');
    if (n > (~0ULL - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  // An inode number may fill all 64 bits; it is kept as the same bits.
  return minus ? -static_cast<long long>(n) : static_cast<long long>(n);
}

std::vector<std::string_view> words_of(std::string_view header) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at <= header.size();) {
    const std::size_t space = std::min(header.find(' ', at), header.size());
    out.push_back(header.substr(at, space - at));
    at = space + 1;
  }
  return out;
}

struct Kind {
  std::string_view word;
  std::size_t fields;  // words between it and the length
  bool path;
};
constexpr Kind kKinds[] = {{"journal", 0, false}, {"inherited", 0, false}, {"was", 7, true},
                           {"none", 1, true},     {"wrote", 3, true},      {"back", 0, true}};

// A record's words as the writer forms them: a known kind, its fields, a
// length that no record of ours exceeds. Empty when they are; else why not.
std::string check_words(const std::vector<std::string_view> &w, std::size_t &len) {
  const Kind *kind = nullptr;
  for (const Kind &k : kKinds)
    if (w[0] == k.word) kind = &k;
  if (!kind) return "an unknown record";
  if (w.size() != kind->fields + 2) return "a record with a wrong number of words";
  const auto length = number(w.back());
  if (!length || std::size_t(*length) > kMaxText) return "a bad length";
  len = std::size_t(*length);
  if (w[0] == "was" || w[0] == "none")
    if (w[1] != "F" && w[1] != "D") return "a bad kind of file";
  if (w[0] == "was") {
    const auto mode = number(w[2]), uid = number(w[3]), gid = number(w[4]);
    if (!mode || *mode > 07777 || !uid || *uid > 0xffffffffLL || !gid || *gid > 0xffffffffLL)
      return "a bad mode or owner";
  }
  if (w[0] == "was" || w[0] == "wrote") {
    const std::size_t at = w[0] == "was" ? 5 : 1;
    if (!number(w[at]) || !number(w[at + 1]) || *number(w[at + 1]) < 0 ||
        !number(w[at + 2], true))
      return "a bad file status";
  }
  return "";
}

// Whether a record's path is as the writer forms it: absolute, with no
// doubled or trailing '/'. "." and ".." are left to the caller.
bool path_form(std::string_view path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string_view::npos &&
         fix_path(path) == path;
}

// Whether a record's path is one a run on `install_path` names: in it, or
// a folder above it that the run made on the way (or took away again).
bool in_install_path(std::string_view path, const std::vector<std::string_view> &w,
                     const std::string &install_path) {
  if (install_path.empty()) return true;
  const std::string p(path);
  if (p == install_path || below_install_path(install_path.c_str(), p)) return true;
  const bool made_folder = (w[0] == "none" && w[1] == "D") || w[0] == "back";
  return made_folder && below_install_path(p.c_str(), install_path);
}

JournalEntry identity_entry(const std::vector<std::string_view> &w, std::size_t at) {
  JournalEntry e;
  e.found = {ino_t(*number(w[at])), off_t(*number(w[at + 1])), *number(w[at + 2], true)};
  return e;
}

void apply(JournalView &view, std::set<std::string> &listed, const std::vector<std::string_view> &w,
           std::string_view tail) {
  if (w[0] == "journal") return;
  if (w[0] == "inherited") {
    view.inherited = std::string(tail);
    return;
  }
  const std::string path(tail);
  JournalEntry &e = view.entries[path];
  if (w[0] == "was" || w[0] == "none") {
    if (e.changed) return;  // the state before the first change is the one to put back
    e = {};
    e.changed = true;
    e.folder = w[1] == "D";
    e.existed = w[0] == "was";
    if (e.existed) {
      e.mode = mode_t(*number(w[2]));
      e.uid = uid_t(*number(w[3]));
      e.gid = gid_t(*number(w[4]));
      e.found = identity_entry(w, 5).found;
    }
    if (listed.insert(path).second) view.order.push_back(path);
  } else if (w[0] == "wrote") {
    e.wrote = identity_entry(w, 1).found;
    e.written.push_back(*e.wrote);
  } else if (w[0] == "back") {
    e.changed = false;
  }
}

}  // namespace

FileIdentity identity_of(const struct stat &st) {
  return {st.st_ino, st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

bool JournalEntry::ours(const struct stat &st) const {
  const FileIdentity now = identity_of(st);
  for (const FileIdentity &id : written)
    if (id == now) return true;
  return false;
}

bool JournalEntry::emptied(const struct stat &st) const {
  const FileIdentity now = identity_of(st);
  for (const FileIdentity &id : written)
    if (now.size == 0 && id.size > 0 && id.ino == now.ino && id.mtime_ns == now.mtime_ns)
      return true;
  return false;
}

JournalView parse_journal(std::string_view text, const std::string &install_path) {
  JournalView view;
  view.present = true;
  const std::string install = install_path.empty() ? "" : canonical_path(install_path);
  std::set<std::string> listed;
  const auto refuse = [&](std::size_t at, const std::string &why) {
    // Nothing of a journal that holds what this program did not write is
    // acted on: not even the records before it.
    const bool present = view.present;
    view = {};
    view.present = present;
    view.refused = why + " at byte " + std::to_string(at);
    return view;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    const std::size_t colon = rest.substr(0, kMaxWords + 1).find(':');
    const std::string_view header =
        rest.substr(0, colon == std::string_view::npos ? kMaxWords + 1 : colon);
    for (char c : header)
      if (!(c == ' ' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
            (c >= 'a' && c <= 'z')))
        return refuse(at, "garbage");
    if (colon == std::string_view::npos) {
      // Words cut short at the end: the writer's last record, cut by a kill.
      if (rest.size() <= kMaxWords) break;
      return refuse(at, "garbage");
    }
    const auto w = words_of(header);
    std::size_t len = 0;
    if (w.size() < 2) return refuse(at, "garbage");
    if (const std::string why = check_words(w, len); !why.empty()) return refuse(at, why);
    // The text and its newline not all there: the last record, cut short.
    if (rest.size() - colon - 1 < len + 1) break;
    if (rest[colon + 1 + len] != '\n') return refuse(at, "a record longer than its length");
    const bool path = w[0] != "journal" && w[0] != "inherited";
    const std::string_view written = rest.substr(colon + 1, len);
    // An older version wrote "." and ".." as it had the install path: such
    // a record counts at its canonical path, and only inside that path.
    const std::string canonical = path ? canonical_path(written) : "";
    if (path && (!path_form(written) ||
                 (canonical != written && !in_install_path(canonical, w, install))))
      return refuse(at, "a path this program does not write");
    const std::string_view tail = path ? std::string_view(canonical) : written;
    // A run on another install path wrote it, or someone planted it: no
    // rollback or backup of this one acts on it.
    if (path && !in_install_path(tail, w, install))
      view.foreign.push_back(std::string(tail));
    else
      apply(view, listed, w, tail);
    at += colon + 2 + len;
    view.whole = at;
  }
  return view;
}

JournalView read_journal(const std::string &workdir, const std::string &install_path) {
  const std::string path = workdir + "/" + kJournal;
  JournalView view;
  struct stat st {};
  // Only a journal that is not there is none: anything else in its place,
  // or one that cannot be read now, is refused and its folder kept.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    view.inherited = inherited_backups(workdir);
    return view;
  }
  UniqueFd in(S_ISREG(st.st_mode) ? open_regular_nofollow(AT_FDCWD, path.c_str(), O_RDONLY, 0) : -1);
  std::string refused;
  const auto text = in ? journal_text(in.get(), refused) : std::nullopt;
  if (text) {
    view = parse_journal(*text, install_path);
  } else {
    const int cause = errno;
    view.present = true;
    if (st.st_mode != 0 && !S_ISREG(st.st_mode)) {
      view.refused = std::string(S_ISLNK(st.st_mode)   ? "a link"
                                 : S_ISDIR(st.st_mode) ? "a folder"
                                                       : "a special file") +
                     " in its place";
    } else if (!refused.empty()) {
      view.refused = refused;
    } else {
      view.refused = std::strerror(cause);
      view.unreadable = true;
    }
  }
  if (!view.trusted())
    i_debuglog("%s(): not acting on the journal in %s: %s\r\n", kLogSource, workdir.c_str(),
               view.refused.c_str());
  for (const std::string &p : view.foreign)
    i_debuglog("%s(): not acting on the record of %s in the journal in %s: outside %s\r\n",
               kLogSource, p.c_str(), workdir.c_str(), install_path.c_str());
  return view;
}

JournalView read_journal(const std::string &workdir) { return read_journal(workdir, ""); }

bool FileJournal::open(const std::string &workdir, std::string &why) {
  workdir_ = workdir;
  const auto failed = [&why](const std::string &reason) {
    why = reason;
    return false;
  };
  struct stat st {};
  const bool made = ::lstat(workdir.c_str(), &st) != 0;
  if (made ? !make_work_folder(workdir) : !ensure_private_dir(workdir))
    return failed("not a private folder of ours");
  const JournalView found = read_journal(workdir);
  // One that cannot be read now may be read by a later run: it stays.
  if (found.unreadable) return failed(journal_refusal(found, workdir));
  if (!found.trusted() && !set_aside(found, why)) return false;
  const bool fresh = !found.present || !found.trusted();
  const std::string path = workdir + "/" + kJournal;
  fd_.reset(open_regular_nofollow(AT_FDCWD, path.c_str(),
                                  O_RDWR | O_APPEND | (fresh ? O_CREAT | O_EXCL : 0), 0600));
  if (!fd_) return failed(std::strerror(errno));
  if (!fresh) return trim_cut_record(why);
  whole_ = 0;
  // The first record takes the journal's room on the disk before any change:
  // a full disk fails the run here, not at its first removal. The folder's
  // names are synced with it: a journal lost with a power cut would leave
  // the next run nothing to tell the administrator's files by.
  const auto inherited = inherited_backups(workdir);
  if (!append(record("journal", "1")) || (inherited && !append(record("inherited", *inherited))) ||
      !sync_folder(workdir) || (made && !sync_folder(folder_of(workdir))))
    return failed(std::strerror(errno));
  return true;
}

// A journal this program did not write (damaged, cut inside, planted) or
// something else in its place: nothing in it is acted on, and it is kept
// aside for an administrator to look at until the run on its product
// finishes. The backups beside it are then an earlier run's whose records
// are gone, as an older version's are: the new journal says so.
bool FileJournal::set_aside(const JournalView &refused, std::string &why) {
  const std::string from = workdir_ + "/" + kJournal;
  std::string to = from + ".refused";
  for (int n = 2; ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0;
       ++n) {
    if (errno != EEXIST || n > 99) {
      why = "unable to set aside " + journal_refusal(refused, workdir_) + ": " + std::strerror(errno);
      return false;
    }
    to = from + ".refused-" + std::to_string(n);
  }
  const std::string note =
      journal_refusal(refused, workdir_) + "; it is kept as " + to +
      ". This run takes each configuration file from its backup in " + workdir_ +
      "/configs where the installed file is missing or is the package's own; compare the others "
      "with their backups there. Files the interrupted run made may remain.";
  i_message_box_quiet(2, note.c_str());
  return true;
}

// A journal a run appends to holds nothing but whole records of ours: a
// record a kill or a full disk cut short goes first, or it would hide every
// record after it.
bool FileJournal::trim_cut_record(std::string &why) {
  std::string refused;
  const auto text = journal_text(fd_.get(), refused);
  if (!text) {
    why = refused.empty() ? std::strerror(errno) : refused;
    fd_.reset();
    return false;
  }
  const JournalView view = parse_journal(*text);
  if (!view.trusted()) {
    // Changed since it was read a moment ago: nobody but a run of ours may.
    why = journal_refusal(view, workdir_);
    fd_.reset();
    return false;
  }
  whole_ = off_t(view.whole);
  if (view.whole == text->size()) return true;
  i_debuglog("%s(): trimming a cut record at byte %zu of the journal in %s\r\n", kLogSource,
             view.whole, workdir_.c_str());
  if (::ftruncate(fd_.get(), off_t(view.whole)) == 0 && ::fdatasync(fd_.get()) == 0) return true;
  why = std::strerror(errno);
  fd_.reset();
  return false;
}

std::vector<std::string> FileJournal::recorded() const {
  std::vector<std::string> out(noted_.begin(), noted_.end());
  std::sort(out.begin(), out.end());
  return out;
}

bool FileJournal::append(const std::string &text, bool sync) {
  if (!fd_) {
    errno = EBADF;
    return false;
  }
  pending_ += text;
  return batch_ || write_pending(sync);
}

// Every record waiting goes out in one write, after those written before:
// the journal on the disk is always the records in the order they were made.
// Synced before the change they tell of: after a kill or a crash the journal
// never knows less than was done.
bool FileJournal::write_pending(bool sync) {
  const bool written = pending_.empty() || write_all(fd_.get(), pending_);
  if (written) {
    whole_ += off_t(pending_.size());
  } else {
    // A write cut short (a full disk) leaves no part of a record for the
    // records after it to follow.
    const int cause = errno;
    if (::ftruncate(fd_.get(), whole_) != 0)
      i_debuglog("%s(): unable to trim the journal in %s: %s\r\n", kLogSource, workdir_.c_str(),
                 std::strerror(errno));
    errno = cause;
  }
  unsynced_ = unsynced_ || !pending_.empty();
  pending_.clear();
  if (written && (!sync || !unsynced_ || ::fdatasync(fd_.get()) == 0)) {
    unsynced_ = unsynced_ && !sync;
    return true;
  }
  i_debuglog("%s(): unable to write the journal in %s: %s\r\n", kLogSource, workdir_.c_str(),
             std::strerror(errno));
  return false;
}

FileJournal::~FileJournal() {
  if (fd_) write_pending(true);
}

bool FileJournal::end_batch() {
  batch_ = false;
  return flush();
}

bool FileJournal::flush() { return !fd_ || write_pending(true); }

bool FileJournal::before_change(int folder, const std::string &name, const std::string &destination,
                                bool makes_folder) {
  if (noted(destination)) return true;
  struct stat st {};
  if (folder >= 0 && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return record_found(destination, &st, makes_folder);
  if (folder < 0 || errno == ENOENT || errno == ENOTDIR)
    return record_found(destination, nullptr, makes_folder);
  return false;
}

bool FileJournal::record_found(const std::string &destination, const struct stat *found,
                               bool makes_folder) {
  const std::string path = fix_path(destination);
  if (noted_.count(path)) return true;
  const std::string text =
      found ? record("was " + std::string(S_ISDIR(found->st_mode) ? "D " : "F ") +
                         std::to_string(found->st_mode & 07777) + " " +
                         std::to_string(found->st_uid) + " " + std::to_string(found->st_gid) +
                         " " + identity_words(identity_of(*found)),
                     path)
            : record(makes_folder ? "none D" : "none F", path);
  if (!append(text)) return false;
  noted_.insert(path);
  return true;
}

bool FileJournal::noted(const std::string &destination) const {
  return noted_.count(fix_path(destination)) > 0;
}

bool FileJournal::before_making_folder(const std::string &path) {
  // The folders above it that are missing are made on the way: a failed
  // new install takes them away again, outermost last.
  std::vector<std::string> missing{fix_path(path)};
  for (std::string above = folder_of(missing.back()); above.size() > 1 && above != ".";
       above = folder_of(above)) {
    struct stat st {};
    if (::lstat(above.c_str(), &st) == 0 || errno != ENOENT) break;
    missing.push_back(above);
  }
  std::string text;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (!noted_.count(*it)) text += record("none D", *it);
  if (!text.empty() && !append(text)) return false;
  noted_.insert(missing.begin(), missing.end());
  return true;
}

bool FileJournal::wrote(const std::string &destination, const struct stat &st) {
  const std::string path = fix_path(destination);
  const bool config = configs_.count(path) > 0;
  if (append(record("wrote " + identity_words(identity_of(st)), path), false) &&
      (!config || batch_ || flush()))
    return true;
  i_debuglog("%s(): unable to record what is written at %s: %s\r\n", kLogSource, path.c_str(),
             std::strerror(errno));
  return false;
}

void FileJournal::put_back(const std::string &destination) {
  const std::string path = fix_path(destination);
  append(record("back", path), false);
  noted_.erase(path);
}

bool FileJournal::make_durable(const std::string &install_path) {
  changed_.add(install_path);
  return changed_.sync();
}

void FileJournal::add_config_files(const std::set<std::string> &destinations) {
  for (const std::string &d : destinations) configs_.insert(fix_path(d));
}

CurrentRun::CurrentRun(FileJournal &journal) : previous_(attached) { attached = &journal; }
CurrentRun::~CurrentRun() { attached = previous_; }
FileJournal *current_journal() { return attached; }

bool start_run_journal(FileJournal &journal, std::optional<CurrentRun> &attached_run,
                       const char *workdir, char *err, std::size_t errlen) {
  std::string why;
  if (!journal.open(workdir ? workdir : "", why)) {
    put_message(err, errlen, "unable to record the changes in %s: %s", workdir ? workdir : "",
                why.c_str());
    return false;
  }
  attached_run.emplace(journal);
  return true;
}

bool note_change(int folder, const std::string &name, const std::string &destination,
                 bool makes_folder) {
  return !attached || attached->before_change(folder, name, destination, makes_folder);
}

bool note_found(const std::string &destination, const struct stat *found) {
  return !attached || attached->record_found(destination, found);
}

bool note_new_folder(const std::string &path) {
  return !attached || attached->before_making_folder(path);
}

bool note_written(const std::string &destination, int fd) {
  struct stat st {};
  if (!attached) return true;
  return ::fstat(fd, &st) == 0 && attached->wrote(destination, st);
}

ConfigTruth config_truth(const JournalView &view, const std::string &destination, int installed,
                         const std::vector<std::string> &package_copies) {
  // Nothing is decided from records this program did not write: a kept
  // backup stays as it is.
  if (!view.trusted()) return ConfigTruth::kKeptBackup;
  struct stat st {};
  const bool present = installed >= 0 && ::fstat(installed, &st) == 0;
  const auto found = view.entries.find(fix_path(destination));
  if (found != view.entries.end() && found->second.changed) {
    const JournalEntry &e = found->second;
    // What a run of ours wrote there (any of its files: a run killed before
    // it put its last one in place left an earlier one), or nothing where it
    // removed the file: the backup is the administrator's. Anything else
    // someone wrote since. One a power cut emptied is ours too: taken for
    // the administrator's, it would be backed up over the only copy. A
    // missing file a run made where nothing was: a kept backup is of an
    // earlier run whose record is gone, and stays.
    if (!present) return ConfigTruth::kKeptBackup;
    if (e.still_ours(st)) return e.existed ? ConfigTruth::kKeptBackup : ConfigTruth::kNone;
    return ConfigTruth::kInstalled;
  }
  // Untouched by the runs the journal knows, or put back since. An older
  // version recorded no file, only how far its run had got: with nothing
  // changed yet every file is as found; while removing, a missing one may be
  // its doing; after that, a present one may be its new default. A record
  // that is not there (cut by damage) says nothing either way.
  const bool put_back = found != view.entries.end();
  const bool inherited = !put_back && view.inherited;
  const std::string record = inherited ? *view.inherited : "";
  // Missing: a kept backup goes only on a record that says the file is as
  // its run found it.
  if (!present)
    return (put_back && found->second.existed) || (inherited && record == "unchanged\n")
               ? ConfigTruth::kNone
               : ConfigTruth::kKeptBackup;
  if (put_back || record == "unchanged\n" || record == "removing\n") return ConfigTruth::kInstalled;
  // A package's own file holds no edit: the backup may.
  const auto text = read_from_start(installed);
  for (const std::string &copy : package_copies)
    if (text && text == file_text(copy)) return ConfigTruth::kKeptBackup;
  return ConfigTruth::kInstalled;
}

bool JournalView::unfinished() const {
  if (!trusted() || inherited) return true;
  for (const auto &[path, entry] : entries)
    if (entry.changed) return true;
  return false;
}

std::string journal_refusal(const JournalView &view, const std::string &workdir) {
  const std::string path = workdir + "/" + kJournal;
  if (view.unreadable) return "unable to read the journal " + path + ": " + view.refused;
  return "the journal " + path + " cannot be trusted: " + view.refused;
}

bool journal_holds_changes(const std::string &workdir) { return read_journal(workdir).unfinished(); }

}  // namespace korvane::pkg
