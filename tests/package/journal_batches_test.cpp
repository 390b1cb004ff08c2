// A step of many files records them in batches: every file has its first
// state and what was written there in the journal, in order, across the
// batches' bounds; a step that fails in a later batch leaves nothing of that
// batch, and the rollback takes back the batches before it. Files written
// anew (a merge's) go in place together, only once their records are on
// the disk.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "installer/package/file_journal.h"
#include "installer/package/package_text.h"
#include "installer/package/journal_rollback.h"
#include "installer/package/replaced_files.h"
#include "installer_package.h"
#include "package_fixture.h"

namespace {

using korvane::pkg::CurrentRun;
using korvane::pkg::FileJournal;
using korvane::pkg::identity_of;
using korvane::pkg::read_journal;

using Doc = korvane::pkg::Document;

// More files than one batch holds, in folders of 100.
constexpr int kFiles = 2500;

std::string name_of(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%02d/f%04d", i / 100, i);
  return name;
}

// Every name in a folder tree that the engine's new files would take.
int new_files_left(const std::string &dir) {
  int left = 0;
  DIR *d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.rfind(".korvane-new.", 0) == 0) ++left;
    if (is_dir(dir + "/" + name)) left += new_files_left(dir + "/" + name);
  }
  closedir(d);
  return left;
}

class JournalBatches : public ::testing::Test {
 protected:
  TempRoot root;
  FakeUi ui;
  std::string pkg = root / "pkg";
  std::string dest = root / "opt/p";
  std::string work = root / "work";
  char err[256] = "";

  Doc package() {
    std::string files = "<DefaultOwner>" + current_user() + "</DefaultOwner><DefaultGroup>" +
                        current_group() + "</DefaultGroup><DefaultFilePerms>644</DefaultFilePerms>";
    for (int d = 0; d * 100 < kFiles; ++d) {
      char folder[8];
      std::snprintf(folder, sizeof folder, "d%02d", d);
      files += file_element(std::string(folder) + "/*", "$install_path$/" + std::string(folder));
    }
    write_file(pkg + "/package.xml", package_xml("<Files>" + files + "</Files>"));
    Doc doc(i_install_read_pkgxml(pkg.c_str(), err, sizeof err));
    EXPECT_TRUE(doc) << err;
    return doc;
  }
};

TEST_F(JournalBatches, EveryFileIsRecordedBeforeAndAsWrittenAcrossBatches) {
  for (int i = 0; i < kFiles; ++i) write_file(pkg + "/" + name_of(i), "new " + name_of(i));
  // One file there before: its first state is the one recorded.
  write_file(dest + "/" + name_of(kFiles - 1), "the old one", 0600);
  struct stat old {};
  ASSERT_EQ(stat((dest + "/" + name_of(kFiles - 1)).c_str(), &old), 0);
  auto doc = package();
  {
    FileJournal journal;
    std::string why;
    ASSERT_TRUE(journal.open(work, why)) << why;
    CurrentRun attached(journal);
    ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), "", err, sizeof err), 1)
        << err;
  }
  const auto view = read_journal(work);
  ASSERT_EQ(view.order.size(), std::size_t(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = dest + "/" + name_of(i);
    SCOPED_TRACE(path);
    ASSERT_EQ(view.order[std::size_t(i)], path);
    const auto &e = view.entries.at(path);
    EXPECT_TRUE(e.changed);
    EXPECT_EQ(e.existed, i == kFiles - 1);
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    ASSERT_TRUE(e.wrote);
    EXPECT_EQ(*e.wrote, identity_of(now));  // the file put in place is the one recorded
    EXPECT_EQ(read_text(path), "new " + name_of(i));
  }
  const auto &kept = view.entries.at(dest + "/" + name_of(kFiles - 1));
  EXPECT_EQ(kept.found, identity_of(old));
  EXPECT_EQ(kept.mode, 0600u);
  EXPECT_EQ(new_files_left(dest), 0);

  // The removal of them all, recorded the same way, and put back.
  std::remove((work + "/journal").c_str());
  {
    FileJournal journal;
    std::string why;
    ASSERT_TRUE(journal.open(work, why)) << why;
    CurrentRun attached(journal);
    ASSERT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), "", err, sizeof err), 1)
        << err;
    EXPECT_FALSE(exists(dest + "/" + name_of(0)));
    EXPECT_FALSE(exists(dest + "/" + name_of(kFiles - 1)));
    EXPECT_EQ(read_journal(work).order.size(), std::size_t(kFiles));
    EXPECT_TRUE(
        korvane::pkg::roll_back_run(journal, dest.c_str(), pkg.c_str()).not_put_back.empty());
  }
  for (int i : {0, 2047, 2048, kFiles - 1})
    EXPECT_EQ(read_text(dest + "/" + name_of(i)), "new " + name_of(i)) << name_of(i);
}

// A file that cannot be copied in the second batch: the first batch is in
// place, nothing of the second is (not even its new files beside their
// destinations), and the rollback takes the first batch away.
TEST_F(JournalBatches, AFailureInALaterBatchLeavesNothingOfItAndIsRolledBack) {
  const int bad = 2300;
  for (int i = 0; i < kFiles; ++i)
    if (i != bad) write_file(pkg + "/" + name_of(i), "new " + name_of(i));
  ASSERT_EQ(mkfifo((pkg + "/" + name_of(bad)).c_str(), 0644), 0);
  auto doc = package();
  FileJournal journal;
  std::string why;
  ASSERT_TRUE(journal.open(work, why)) << why;
  {
    CurrentRun attached(journal);
    EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), "", err, sizeof err), 0);
  }
  EXPECT_EQ(std::string(err), "unable to copy " + pkg + "/" + name_of(bad) + " to " + dest + "/" +
                                  name_of(bad) + ": not a regular file");
  EXPECT_TRUE(exists(dest + "/" + name_of(0)));
  EXPECT_FALSE(exists(dest + "/" + name_of(bad - 1)));
  EXPECT_EQ(new_files_left(dest), 0);

  EXPECT_TRUE(korvane::pkg::roll_back_run(journal, dest.c_str(), nullptr).not_put_back.empty());
  for (int i : {0, 1000, 2047, 2048, bad - 1}) EXPECT_FALSE(exists(dest + "/" + name_of(i))) << i;
}

// Three configuration files written anew: none is in place before the
// batch's records are written; then all are, each as recorded. A batch that
// is dropped (its step failed) leaves the files as they were and no new file
// beside them.
TEST_F(JournalBatches, FilesWrittenAnewGoInPlaceTogetherAfterTheirRecords) {
  const std::vector<std::string> paths{dest + "/etc/a.conf", dest + "/etc/b.conf",
                                       dest + "/etc/sub/c.conf"};
  for (const std::string &p : paths) write_file(p, "shipped", 0640);
  FileJournal journal;
  std::string why;
  ASSERT_TRUE(journal.open(work, why)) << why;
  journal.add_config_files({paths.begin(), paths.end()});
  CurrentRun attached(journal);
  {
    korvane::pkg::ReplacedFiles dropped(dest.c_str());
    korvane::pkg::WalkFault fault;
    ASSERT_TRUE(dropped.write(paths[0], "never put in place", fault, why)) << why;
  }
  korvane::pkg::ReplacedFiles merged(dest.c_str());
  for (const std::string &p : paths) {
    korvane::pkg::WalkFault fault;
    ASSERT_TRUE(merged.write(p, "merged " + p, fault, why)) << why;
    EXPECT_TRUE(merged.waits(p));
  }
  for (const std::string &p : paths) EXPECT_EQ(read_text(p), "shipped") << p;
  std::string failed;
  ASSERT_TRUE(merged.put_in_place(failed, why)) << failed << ": " << why;
  EXPECT_FALSE(merged.waits(paths[0]));
  const auto view = read_journal(work);
  for (const std::string &p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(read_text(p), "merged " + p);
    struct stat now {};
    ASSERT_EQ(stat(p.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);  // the mode of the file it replaced
    const auto &e = view.entries.at(p);
    ASSERT_TRUE(e.wrote);
    EXPECT_EQ(*e.wrote, identity_of(now));
  }
  EXPECT_EQ(new_files_left(dest), 0);
}

}  // namespace
