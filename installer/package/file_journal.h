// What runs did to the installed files, kept in the work folder of the
// operation ("journal", beside the configuration backups) and written before
// each change. A rollback reads it to put back exactly what was removed or
// replaced and to take away what was made; a run that works in a kept folder
// reads it to tell which copy of a configuration file holds the truth.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/package/durable_changes.h"
#include "platform/unique_fd.h"

namespace korvane::pkg {

// Enough of a file's status to tell whether anyone wrote it since: an editor
// either writes in place (new time) or renames a new file (new inode).
struct FileIdentity {
  ino_t ino = 0;
  off_t size = 0;
  long long mtime_ns = 0;
  bool operator==(const FileIdentity &) const = default;
};
FileIdentity identity_of(const struct stat &st);

// One path as the journal knows it.
struct JournalEntry {
  bool changed = false;      // changed by a run and not put back since
  bool existed = false;      // before that change
  bool folder = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  FileIdentity found;                  // as it was before the change
  std::optional<FileIdentity> wrote;   // what a run last wrote there
  std::vector<FileIdentity> written;   // every file a run wrote there, oldest first
  // Whether `st` is one of the files a run of ours wrote there.
  bool ours(const struct stat &st) const;
  // Whether `st` is one of them emptied by a power cut before its data
  // reached the disk: its inode and time are ours, its data gone.
  bool emptied(const struct stat &st) const;
  // Either: a file a run of ours wrote, which it may take away or put back.
  bool still_ours(const struct stat &st) const { return ours(st) || emptied(st); }
};

struct JournalView {
  bool present = false;  // anything but "no such file" in the journal's place
  // Empty, or why the journal was refused: a record this program does not
  // write (a bad length or form, garbage), something else in its place, or
  // (`unreadable`) an error reading it. Nothing in a refused journal is
  // acted on.
  std::string refused;
  bool unreadable = false;
  // Paths of records outside the install path the journal was read for
  // (another run's, or planted): left out of `entries`.
  std::vector<std::string> foreign;
  bool trusted() const { return refused.empty(); }
  // The length of the whole records; a record a kill or a full disk cut
  // short may follow.
  std::size_t whole = 0;
  // Configuration backups that were there before the journal: an older
  // version's, with its progress record ("unchanged\n", ...), if any.
  std::optional<std::string> inherited;
  std::map<std::string, JournalEntry> entries;
  std::vector<std::string> order;  // paths in the order of their first change
  // Whether the folder may hold the only copy of what a run took away: a
  // change is recorded and not put back, backups of a run whose records
  // are gone are there, or the journal cannot be trusted to say otherwise.
  bool unfinished() const;
};

// Why a journal is refused, as a message names it:
// "unable to read the journal W/journal: WHY" or
// "the journal W/journal cannot be trusted: WHY".
std::string journal_refusal(const JournalView &view, const std::string &workdir);

// The journal of a work folder as the records say; a record cut short by a
// kill ends it. With `install_path`, only records of paths in it (or of
// folders above it the run made) count.
JournalView read_journal(const std::string &workdir);
JournalView read_journal(const std::string &workdir, const std::string &install_path);
// The same of a journal's text; reads it in one pass, whatever it holds.
JournalView parse_journal(std::string_view text, const std::string &install_path = "");

// read_journal(workdir).unfinished(): until its run is known to have
// finished, the folder may hold the only copy of what a change took away.
bool journal_holds_changes(const std::string &workdir);

class FileJournal {
 public:
  FileJournal() = default;
  ~FileJournal();  // syncs what is not synced yet
  FileJournal(const FileJournal &) = delete;
  FileJournal &operator=(const FileJournal &) = delete;

  // Opens the work folder's journal for appending. A missing folder is made
  // as a marked working folder (the clean-up takes it after a kill). A
  // record cut short at its end is trimmed. A journal holding records this
  // program does not write, or something else in its place, is set aside
  // whole as "journal.refused" and the run starts a new one that takes the
  // folder's backups as a run's whose records are gone (see config_truth).
  // False with the reason, also when the journal cannot be read: the folder
  // then stays as it is for a later run.
  bool open(const std::string &workdir, std::string &why);
  const std::string &workdir() const { return workdir_; }
  // The paths this run recorded before changing them, in name order: what a
  // rollback that cannot read the journal names as not put back.
  std::vector<std::string> recorded() const;

  // Before the run makes, replaces or removes `name` in the open folder
  // `folder` (-1: a folder that is not there, so neither is the name):
  // records it as it is (`makes_folder`: what is made where nothing is, is a
  // folder). False (errno set) when the record cannot be written; the change
  // is then not to be made.
  bool before_change(int folder, const std::string &name, const std::string &destination,
                     bool makes_folder = false);
  // The same from the status the caller has just read (`found`, null when
  // nothing is there): the step that looks at a destination anyway records
  // it without a second look.
  bool record_found(const std::string &destination, const struct stat *found,
                    bool makes_folder = false);
  // Whether the first state of `destination` is recorded already.
  bool noted(const std::string &destination) const;

  // Records made while a batch is open wait in memory, in order, and go out
  // together, in one write with one sync, when it ends or at flush() (false,
  // errno set, when that fails): a step records a batch of changes first and
  // makes them after, rather than pay a write and a sync per file.
  void begin_batch() { batch_ = true; }
  bool end_batch();
  // Writes every record made so far and syncs them, in a batch or not: a
  // change that cannot wait for the batch's end is made after this.
  bool flush();
  // Before the run makes a folder that it reaches by its path; with the
  // folders above it that are missing too (made on the way), outermost first.
  bool before_making_folder(const std::string &path);
  // After the run wrote a file, before it is put in place: its status then.
  // After a rollback put a path back as the run found it. Neither guards a
  // change, so neither is synced on its own (the next synced record or the
  // end of the run takes them), except what is written at a configuration
  // file: it is synced before the file is put in place, for a later run
  // tells the administrator's file from ours by it.
  bool wrote(const std::string &destination, const struct stat &st);
  void put_back(const std::string &destination);
  // The configuration files of the packages the run installs from.
  void add_config_files(const std::set<std::string> &destinations);

  // A folder the run changes something in: its file system is synced with
  // the install path's by make_durable().
  void changing_in(int folder) { changed_.add(folder); }
  // Everything the run changed on those file systems and on the install
  // path's is on the disk: the files' data and the folders' names. Before
  // the journal and the backups go, or a record says a change is undone.
  // False with errno set.
  bool make_durable(const std::string &install_path);

  // The package folder an upgrade installs from: its files are the
  // package's own copies, which hold no edit of the administrator's.
  void set_incoming(std::string pkgdir) { incoming_ = std::move(pkgdir); }
  const std::string &incoming() const { return incoming_; }

 private:
  bool append(const std::string &record, bool sync = true);
  bool trim_cut_record(std::string &why);
  bool set_aside(const JournalView &refused, std::string &why);
  bool write_pending(bool sync);
  UniqueFd fd_;
  bool batch_ = false;
  std::string pending_;    // records not written yet, in their order
  bool unsynced_ = false;  // records written but not synced
  off_t whole_ = 0;        // the journal's size up to its last whole record
  std::string workdir_, incoming_;
  // Asked for every file, so hashed: the paths whose first state is
  // recorded (later ones are the run's own), and the configuration files.
  std::unordered_set<std::string> noted_;
  std::unordered_set<std::string> configs_;
  FileSystems changed_;
};

// A journal attached for the length of a sequence: the file engine records
// its changes there. Package modules that call the file functions directly
// run without one, as before.
class CurrentRun {
 public:
  explicit CurrentRun(FileJournal &journal);
  ~CurrentRun();
  CurrentRun(const CurrentRun &) = delete;
  CurrentRun &operator=(const CurrentRun &) = delete;

 private:
  FileJournal *previous_;
};
FileJournal *current_journal();

// A sequence's start: opens the journal in its work folder and attaches it.
// False with "unable to record the changes in WORKDIR: WHY" in err.
bool start_run_journal(FileJournal &journal, std::optional<CurrentRun> &attached,
                       const char *workdir, char *err, std::size_t errlen);

// The file engine's side: true when nothing is attached.
bool note_change(int folder, const std::string &name, const std::string &destination,
                 bool makes_folder = false);
// The same from the status the caller has just read (null: nothing there).
bool note_found(const std::string &destination, const struct stat *found);
bool note_new_folder(const std::string &path);
// False (errno set) when what is written at a configuration file could not
// be recorded: it is then not to be put in place.
bool note_written(const std::string &destination, int fd);

// The one rule for a configuration file at the backup step, in a work folder
// that may hold backups of earlier runs: which copy is the administrator's.
// kInstalled: back it up afresh. kKeptBackup: the run of ours that removed or
// replaced the installed file left the backup as the only copy, or nothing
// durable says otherwise of a missing file. kNone: the file is missing and a
// record says that is not our doing (a run put it back as found, or an older
// version's run changed nothing): a kept backup of it is out of date. A
// record that is not there is never taken for that. `installed` is the open installed file,
// -1 when it is missing. Backups an older version kept (without a journal)
// name no file, only how far its run got: a missing file is taken from the
// backup unless that run had changed nothing yet; once it may have written
// files, a present one is the truth unless it is one of `package_copies` (a
// package's own file holds no edit), so that neither copy can cost an edit
// the other does not hold.
// `view` is the work folder's journal, read once for the step.
enum class ConfigTruth { kInstalled, kKeptBackup, kNone };
ConfigTruth config_truth(const JournalView &view, const std::string &destination, int installed,
                         const std::vector<std::string> &package_copies);

}  // namespace korvane::pkg
