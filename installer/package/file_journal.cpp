#include "installer/package/file_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "installer/common/common_internal.h"
#include "installer/package/package_text.h"
#include "installer/package/private_files.h"
#include "installer_common.h"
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

thread_local FileJournal *attached = nullptr;

std::string record(const std::string &words, const std::string &tail) {
  return words + " " + std::to_string(tail.size()) + ":" + tail + "\n";
}

std::string identity_words(const FileIdentity &id) {
  return std::to_string(id.ino) + " " + std::to_string(id.size) + " " + std::to_string(id.mtime_ns);
}

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  return out;
}

long long number(const std::string &word) { return std::strtoll(word.c_str(), nullptr, 10); }

FileIdentity identity_from(const std::vector<std::string> &w, std::size_t at) {
  return {ino_t(number(w[at])), off_t(number(w[at + 1])), number(w[at + 2])};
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

void apply(JournalView &view, const std::vector<std::string> &w, const std::string &tail) {
  if (w[0] == "inherited") {
    view.inherited = tail;
    return;
  }
  if (w[0] != "was" && w[0] != "none" && w[0] != "wrote" && w[0] != "back") return;
  JournalEntry &e = view.entries[tail];
  if ((w[0] == "was" && w.size() == 8) || (w[0] == "none" && w.size() == 2)) {
    if (e.changed) return;  // the state before the first change is the one to put back
    e = {};
    e.changed = true;
    e.folder = w[1] == "D";
    e.existed = w[0] == "was";
    if (e.existed) {
      e.mode = mode_t(number(w[2]));
      e.uid = uid_t(number(w[3]));
      e.gid = gid_t(number(w[4]));
      e.found = identity_from(w, 5);
    }
    view.order.push_back(tail);
  } else if (w[0] == "wrote" && w.size() == 4) {
    e.wrote = identity_from(w, 1);
  } else if (w[0] == "back") {
    e.changed = false;
  }
}

}  // namespace

FileIdentity identity_of(const struct stat &st) {
  return {st.st_ino, st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

JournalView read_journal(const std::string &workdir) {
  JournalView view;
  const auto text = file_text(workdir + "/" + kJournal);
  if (!text) {
    view.inherited = inherited_backups(workdir);
    return view;
  }
  view.present = true;
  std::size_t at = 0;
  while (at < text->size()) {
    const auto colon = text->find(':', at);
    const auto line_end = text->find('\n', at);
    if (colon == std::string::npos || (line_end != std::string::npos && line_end < colon)) break;
    std::vector<std::string> w = words_of(text->substr(at, colon - at));
    if (w.size() < 2) break;
    const std::size_t len = std::size_t(number(w.back()));
    w.pop_back();
    if (colon + 1 + len >= text->size() || (*text)[colon + 1 + len] != '\n') break;
    apply(view, w, text->substr(colon + 1, len));
    at = colon + 2 + len;
  }
  return view;
}

bool FileJournal::open(const std::string &workdir, std::string &why) {
  workdir_ = workdir;
  const auto failed = [&why](const std::string &reason) {
    why = reason;
    return false;
  };
  struct stat st {};
  if (::lstat(workdir.c_str(), &st) != 0 ? !make_work_folder(workdir) : !ensure_private_dir(workdir))
    return failed("not a private folder of ours");
  const std::string path = workdir + "/" + kJournal;
  const bool fresh = ::access(path.c_str(), F_OK) != 0;
  fd_.reset(open_regular_nofollow(AT_FDCWD, path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600));
  if (!fd_) return failed(std::strerror(errno));
  // The first record takes the journal's room on the disk before any change:
  // a full disk fails the run here, not at its first removal.
  const auto inherited = fresh ? inherited_backups(workdir) : std::nullopt;
  if ((fresh && !append(record("journal", "1"))) ||
      (inherited && !append(record("inherited", *inherited))))
    return failed(std::strerror(errno));
  return true;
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
  const std::string fixed = fix_path(path);
  if (noted_.count(fixed)) return true;
  if (!append(record("none D", fixed))) return false;
  noted_.insert(fixed);
  return true;
}

void FileJournal::wrote(const std::string &destination, const struct stat &st) {
  append(record("wrote " + identity_words(identity_of(st)), fix_path(destination)), false);
}

void FileJournal::put_back(const std::string &destination) {
  const std::string path = fix_path(destination);
  append(record("back", path), false);
  noted_.erase(path);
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

void note_written(const std::string &destination, int fd) {
  struct stat st {};
  if (attached && ::fstat(fd, &st) == 0) attached->wrote(destination, st);
}

ConfigTruth config_truth(const std::string &workdir, const std::string &destination, int installed,
                         const std::vector<std::string> &package_copies) {
  const JournalView view = read_journal(workdir);
  struct stat st {};
  const bool present = installed >= 0 && ::fstat(installed, &st) == 0;
  const auto found = view.entries.find(fix_path(destination));
  if (found != view.entries.end() && found->second.changed) {
    const JournalEntry &e = found->second;
    const bool ours = present && e.wrote && identity_of(st) == *e.wrote;
    // What a run of ours left there, or nothing where it removed the file:
    // the backup is the administrator's. Anything else someone wrote since.
    if (!present || ours) return e.existed ? ConfigTruth::kKeptBackup : ConfigTruth::kNone;
    return ConfigTruth::kInstalled;
  }
  // Untouched by the runs the journal knows, or put back since. An older
  // version recorded no file, only how far its run had got: with nothing
  // changed yet every file is as found; while removing, a missing one may be
  // its doing; after that, a present one may be its new default.
  const bool inherited = found == view.entries.end() && view.inherited;
  const std::string record = inherited ? *view.inherited : "";
  if (!present)
    return inherited && record != "unchanged\n" ? ConfigTruth::kKeptBackup : ConfigTruth::kNone;
  if (!inherited || record == "unchanged\n" || record == "removing\n")
    return ConfigTruth::kInstalled;
  // A package's own file holds no edit: the backup may.
  const auto text = read_from_start(installed);
  for (const std::string &copy : package_copies)
    if (text && text == file_text(copy)) return ConfigTruth::kKeptBackup;
  return ConfigTruth::kInstalled;
}

}  // namespace korvane::pkg
