// The journal of a run: what it reads back from the records it wrote, with
// any byte in a path, and after a record a kill cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/package/file_journal.h"
#include "installer/package/journal_rollback.h"
#include "package_fixture.h"
#include "platform/unique_fd.h"

namespace {

using korvane::pkg::config_truth;
using korvane::pkg::ConfigTruth;
using korvane::pkg::FileJournal;
using korvane::pkg::parse_journal;
using korvane::pkg::read_journal;

std::string rec(const std::string &words, const std::string &tail) {
  return words + " " + std::to_string(tail.size()) + ":" + tail + "\n";
}

TEST(FileJournal, ReadsBackEachPathsFirstStateAndStopsAtACutRecord) {
  TempRoot root;
  const std::string work = root / "work", dir = root / "opt";
  mkdir(dir.c_str(), 0755);
  const std::string odd = "a name: with space\nand newline";
  write_file(dir + "/" + odd, "old", 0640);
  korvane::UniqueFd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  FileJournal journal;
  std::string why;
  ASSERT_TRUE(journal.open(work, why)) << why;
  ASSERT_TRUE(journal.before_change(folder.get(), odd, dir + "/" + odd));
  ASSERT_TRUE(journal.before_change(folder.get(), "new", dir + "/new"));
  ASSERT_TRUE(journal.before_change(folder.get(), "sub", dir + "/sub", true));
  struct stat st {};
  ASSERT_EQ(stat((dir + "/" + odd).c_str(), &st), 0);
  journal.wrote(dir + "/" + odd, st);
  journal.put_back(dir + "/new");
  // A later change to a path keeps the state before the first one.
  unlink((dir + "/" + odd).c_str());
  ASSERT_TRUE(journal.before_change(folder.get(), odd, dir + "/" + odd));
  write_file(work + "/journal", read_text(work + "/journal") + "was F 420 0 0 1 2 3 40:" + dir, 0600);

  const auto view = read_journal(work);
  ASSERT_TRUE(view.present);
  EXPECT_FALSE(view.inherited);
  EXPECT_EQ(view.order, (std::vector<std::string>{dir + "/" + odd, dir + "/new", dir + "/sub"}));
  const auto &first = view.entries.at(dir + "/" + odd);
  EXPECT_TRUE(first.changed && first.existed && !first.folder);
  EXPECT_EQ(first.mode, 0640u);
  EXPECT_EQ(first.found.size, 3);
  ASSERT_TRUE(first.wrote);
  EXPECT_EQ(first.wrote->ino, st.st_ino);
  EXPECT_FALSE(view.entries.at(dir + "/new").changed);
  EXPECT_TRUE(view.entries.at(dir + "/sub").folder);
  EXPECT_FALSE(view.entries.at(dir + "/sub").existed);
  EXPECT_EQ(view.entries.count(dir), 0u);
}

// Backups in the folder before the journal: an older version's, with its
// progress record.
TEST(FileJournal, RecordsBackupsItFindsAsAnOlderVersions) {
  TempRoot root;
  const std::string work = root / "work";
  write_file(work + "/configs/app.conf", "kept", 0600);
  write_file(work + "/progress", "replacing\n", 0600);
  chmod(work.c_str(), 0700);
  FileJournal journal;
  std::string why;
  ASSERT_TRUE(journal.open(work, why)) << why;
  EXPECT_EQ(read_journal(work).inherited, std::optional<std::string>("replacing\n"));
}

// Journals this program did not write, and ones a kill or a full disk cut
// short at the end: the first are refused whole, in one pass; of the second
// the whole records count.
TEST(FileJournal, RefusesWhatItDidNotWriteAndStopsAtACutEnd) {
  const std::string app = "/opt/app";
  const std::string good = rec("journal", "1") + rec("was F 420 0 0 12 3 -5", app + "/a.conf") +
                           rec("wrote 18446744073709551615 3 1700000000000000000", app + "/a.conf");
  struct Case {
    const char *name;
    std::string text;
    bool trusted;
    std::size_t entries;
    std::size_t foreign = 0;  // records outside the install path, not acted on
  };
  const Case cases[] = {
      {"whole", good, true, 1},
      {"cut in the path", good + "none F 12:/opt/app/b", true, 1},
      {"cut in the words", good + "was F 42", true, 1},
      {"cut before the newline", good + rec("back", app + "/a.conf").substr(0, 20), true, 1},
      {"negative length", good + "back -5:" + app + "/a\n" + rec("back", app + "/a.conf"), false, 0},
      {"huge length", good + "back 99999999999999999999999:" + app + "/a\n", false, 0},
      {"length beyond a path", good + "back 5000:" + std::string(5000, 'x') + "\n", false, 0},
      {"longer than its length", good + "back 3:" + app + "/a\n", false, 0},
      {"outside the install path", good + rec("none F", "/etc/passwd"), true, 1, 1},
      {"climbing out", good + rec("none F", app + "/../etc/passwd"), false, 0},
      // An older version wrote the install path with "." or ".." as recorded.
      {"older '.'", good + rec("none F", "/opt/./app/b"), true, 2},
      {"older '..'", good + rec("none F", "/opt/x/../app/b"), true, 2},
      {"older form of a path known", good + rec("back", "/opt/app/./a.conf"), true, 1},
      {"older '..' out of it", good + rec("none F", "/opt/app/x/../../b"), false, 0},
      {"relative", good + rec("none F", "opt/app/x"), false, 0},
      {"a folder above it made", good + rec("none D", "/opt"), true, 2},
      {"a file above it", good + rec("none F", "/opt"), true, 1, 1},
      {"unknown record", good + rec("zap", app + "/x"), false, 0},
      {"bad mode", good + rec("was F 99999 0 0 1 2 3", app + "/x"), false, 0},
      {"missing words", good + rec("wrote 1 2", app + "/x"), false, 0},
      {"double space", good + rec("none  F", app + "/x"), false, 0},
      {"garbage", good + "\x01\x02hello\n" + rec("back", app + "/a.conf"), false, 0},
      {"long words, no length", good + std::string(400, 'a'), false, 0},
  };
  for (const Case &c : cases) {
    const auto view = parse_journal(c.text, app);
    EXPECT_EQ(view.trusted(), c.trusted) << c.name << ": " << view.refused;
    EXPECT_EQ(view.entries.size(), c.entries) << c.name;
    EXPECT_EQ(view.foreign.size(), c.foreign) << c.name;
    if (c.trusted) {
      EXPECT_LE(view.whole, c.text.size()) << c.name;
    }
  }
  // The same text read without an install path: only the form is checked.
  EXPECT_EQ(parse_journal(good + rec("none F", "/etc/x")).entries.size(), 2u);
}

// The writer appends after whole records only: a cut tail goes first, so the
// records of the next run are read; a journal it did not write is not
// appended to at all.
TEST(FileJournal, TrimsACutRecordBeforeAppendingAndRefusesAPlantedOne) {
  TempRoot root;
  const std::string work = root / "work", dir = root / "opt";
  mkdir(dir.c_str(), 0755);
  write_file(dir + "/a", "x", 0644);
  {
    FileJournal journal;
    std::string why;
    ASSERT_TRUE(journal.open(work, why)) << why;
  }
  const std::string whole = read_text(work + "/journal");
  write_file(work + "/journal", whole + "none F 40:" + dir, 0600);
  korvane::UniqueFd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  {
    FileJournal journal;
    std::string why;
    ASSERT_TRUE(journal.open(work, why)) << why;
    ASSERT_TRUE(journal.before_change(folder.get(), "a", dir + "/a"));
  }
  const auto view = read_journal(work, dir);
  EXPECT_TRUE(view.trusted()) << view.refused;
  EXPECT_EQ(view.order, std::vector<std::string>{dir + "/a"});
  EXPECT_EQ(read_text(work + "/journal").size(), view.whole);

  // One it did not write is set aside whole, never appended to.
  const std::string planted_text = whole + "back -5:" + dir + "/a\n";
  write_file(work + "/journal", planted_text, 0600);
  FileJournal planted;
  std::string why;
  ASSERT_TRUE(planted.open(work, why)) << why;
  EXPECT_TRUE(planted.before_change(folder.get(), "a", dir + "/a"));
  EXPECT_EQ(read_text(work + "/journal.refused"), planted_text);
  EXPECT_EQ(read_journal(work, dir).order, std::vector<std::string>{dir + "/a"});
}

// Whatever is in the journal's place but a journal of ours keeps its folder
// through every clean-up; the next run on it sets it aside and takes the
// backups as a run's whose records are gone. Only a missing one is none.
TEST(FileJournal, AJournalPresentButRefusedKeepsItsFolderAndIsSetAside) {
  const auto whole = [](const std::string &path) {
    return rec("journal", "1") + rec("was F 420 0 0 1 2 3", path);
  };
  struct Case {
    const char *name;
    std::string shell;  // makes what is in the journal's place, in the folder $1
  };
  const Case cases[] = {
      {"a NUL after the last record", "printf '\\0' >>\"$1/journal\""},
      {"a negative length", "printf 'back -5:/x\\n' >>\"$1/journal\""},
      {"cut inside, records after", "printf 'none F 12:/opt/apback 2:/x\\n' >>\"$1/journal\""},
      {"a link", "mv \"$1/journal\" \"$1/real\" && ln -s real \"$1/journal\""},
      {"a FIFO", "rm \"$1/journal\" && mkfifo \"$1/journal\""},
      {"a folder", "rm \"$1/journal\" && mkdir \"$1/journal\""},
      {"over its size", "truncate -s 300M \"$1/journal\""},
  };
  for (const Case &c : cases) {
    TempRoot root;
    const std::string work = root / "work", conf = root / "opt/app.conf";
    write_file(work + "/journal", whole(conf), 0600);
    write_file(work + "/configs/app.conf", "admin=mine\n", 0600);
    ASSERT_EQ(system(("set -e; f() { " + c.shell + "; }; f '" + work + "'").c_str()), 0) << c.name;
    const auto view = read_journal(work);
    EXPECT_TRUE(view.present && !view.trusted() && !view.unreadable) << c.name << ": " << view.refused;
    EXPECT_TRUE(korvane::pkg::journal_holds_changes(work)) << c.name;
    EXPECT_EQ(config_truth(view, conf, -1, {}), ConfigTruth::kKeptBackup) << c.name;

    FileJournal next;
    std::string why;
    ASSERT_TRUE(next.open(work, why)) << c.name << ": " << why;
    EXPECT_TRUE(exists(work + "/journal.refused")) << c.name;
    const auto fresh = read_journal(work);
    EXPECT_TRUE(fresh.trusted() && fresh.inherited) << c.name;
    EXPECT_TRUE(fresh.unfinished()) << c.name;
    EXPECT_EQ(config_truth(fresh, conf, -1, {}), ConfigTruth::kKeptBackup) << c.name;
  }
  TempRoot root;
  EXPECT_FALSE(korvane::pkg::journal_holds_changes(root / "none"));
}

// A kept backup of a missing file goes only on a record that the file is
// as its run found it, never for a record that is not there.
TEST(FileJournal, AKeptBackupOfAMissingFileGoesOnlyOnARecord) {
  const std::string conf = "/opt/app/app.conf";
  const std::string start = rec("journal", "1");
  const struct {
    const char *name;
    std::string text;
    ConfigTruth truth;
  } cases[] = {
      {"removed by a run", start + rec("was F 420 0 0 1 2 3", conf), ConfigTruth::kKeptBackup},
      {"its record cut", start + rec("was F 420 0 0 1 2 3", conf).substr(0, 20),
       ConfigTruth::kKeptBackup},
      {"no record", start, ConfigTruth::kKeptBackup},
      {"put back since", start + rec("was F 420 0 0 1 2 3", conf) + rec("back", conf),
       ConfigTruth::kNone},
      {"made where nothing was", start + rec("none F", conf), ConfigTruth::kKeptBackup},
      {"made, taken away since", start + rec("none F", conf) + rec("back", conf),
       ConfigTruth::kKeptBackup},
      {"an older version's, nothing changed", start + rec("inherited", "unchanged\n"),
       ConfigTruth::kNone},
      {"an older version's, replacing", start + rec("inherited", "replacing\n"),
       ConfigTruth::kKeptBackup},
  };
  for (const auto &c : cases)
    EXPECT_EQ(config_truth(parse_journal(c.text, "/opt/app"), conf, -1, {}), c.truth) << c.name;
}

// A file is the run's own when it is any file a run of ours wrote there: a
// run killed before it put its last file in place left an earlier one, and
// the kept backup stays the administrator's copy. So is one a power cut
// emptied.
TEST(FileJournal, AnyFileARunWroteThereIsItsOwn) {
  TempRoot root;
  const std::string work = root / "work", dir = root / "opt";
  mkdir(dir.c_str(), 0755);
  const std::string conf = dir + "/app.conf";
  write_file(conf, "admin=mine\n", 0640);
  korvane::UniqueFd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  FileJournal journal;
  std::string why;
  ASSERT_TRUE(journal.open(work, why)) << why;
  journal.add_config_files({conf});
  ASSERT_TRUE(journal.before_change(folder.get(), "app.conf", conf));
  unlink(conf.c_str());
  write_file(conf, "shipped=1\n", 0640);
  struct stat shipped {}, merged {};
  ASSERT_EQ(stat(conf.c_str(), &shipped), 0);
  ASSERT_TRUE(journal.wrote(conf, shipped));
  write_file(dir + "/.merged", "shipped=1\nadmin=mine\n", 0640);
  ASSERT_EQ(stat((dir + "/.merged").c_str(), &merged), 0);
  ASSERT_TRUE(journal.wrote(conf, merged));  // never renamed over it

  const auto truth = [&] {
    korvane::UniqueFd installed(open(conf.c_str(), O_RDONLY));
    return config_truth(read_journal(work, dir), conf, installed.get(), {});
  };
  EXPECT_EQ(truth(), ConfigTruth::kKeptBackup);
  // What a power cut leaves of a file renamed into place unsynced: its
  // inode and time, no data. Still the run's; emptied with a new time, the
  // administrator's.
  const struct timespec times[2] = {shipped.st_atim, shipped.st_mtim};
  ASSERT_EQ(truncate(conf.c_str(), 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, conf.c_str(), times, 0), 0);
  EXPECT_EQ(truth(), ConfigTruth::kKeptBackup);
  const struct timespec later[2] = {{shipped.st_atim.tv_sec + 5, 0}, {shipped.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, conf.c_str(), later, 0), 0);
  EXPECT_EQ(truth(), ConfigTruth::kInstalled);
  unlink(conf.c_str());
  EXPECT_EQ(truth(), ConfigTruth::kKeptBackup);
  write_file(conf, "admin=newer\n", 0640);
  EXPECT_EQ(truth(), ConfigTruth::kInstalled);
}

// Folders above a new install path that the run makes on the way are
// recorded, outermost first, so that a failed install takes them away.
TEST(FileJournal, RecordsTheFoldersAboveANewInstallPath) {
  TempRoot root;
  const std::string work = root / "work", path = root / "opt/vendor/app";
  FileJournal journal;
  std::string why;
  ASSERT_TRUE(journal.open(work, why)) << why;
  ASSERT_TRUE(journal.before_making_folder(path));
  const auto view = read_journal(work, path);
  EXPECT_TRUE(view.trusted()) << view.refused;
  EXPECT_EQ(view.order, (std::vector<std::string>{root / "opt", root / "opt/vendor", path}));
  for (const std::string &p : view.order) EXPECT_TRUE(view.entries.at(p).folder && !view.entries.at(p).existed);
}

// A failed new install takes away the folders it made above its path, and
// nothing a record outside it names; a journal with a record the program
// does not write is not acted on at all, and the outcome says so.
TEST(FileJournal, ARollbackTakesAwayMadeFoldersAndTrustsNoPlantedRecord) {
  TempRoot root;
  const std::string work = root / "work", path = root / "opt/vendor/app";
  const std::string victim = root / "victim";
  write_file(victim, "keep", 0644);
  const auto failed_install = [&](const std::string &planted) {
    FileJournal journal;
    std::string why;
    EXPECT_TRUE(journal.open(work, why)) << why;
    EXPECT_TRUE(journal.before_making_folder(path));
    EXPECT_EQ(system(("mkdir -p '" + path + "'").c_str()), 0);
    write_file(work + "/journal", read_text(work + "/journal") + planted, 0600);
    return korvane::pkg::roll_back_run(journal, path.c_str(), nullptr);
  };
  auto outcome = failed_install(rec("none F", victim));
  EXPECT_TRUE(outcome.refused.empty()) << outcome.refused;
  EXPECT_TRUE(outcome.not_put_back.empty());
  EXPECT_FALSE(exists(root / "opt"));
  EXPECT_TRUE(exists(victim));

  unlink((work + "/journal").c_str());
  outcome = failed_install("none F 99999999999:" + victim + "\n");
  EXPECT_NE(outcome.refused.find("a bad length"), std::string::npos) << outcome.refused;
  EXPECT_TRUE(exists(path));
  char err[512] = "unable to install";
  korvane::pkg::add_rollback_outcome(err, sizeof err, outcome, path, false);
  EXPECT_NE(std::string(err).find("unable to install; the rollback put back nothing: the journal " +
                                  work + "/journal cannot be trusted: a bad length"),
            std::string::npos)
      << err;
}

}  // namespace
