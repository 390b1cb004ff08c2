// The journal of a run: what it reads back from the records it wrote, with
// any byte in a path, and after a record a kill cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/package/file_journal.h"
#include "package_fixture.h"
#include "platform/unique_fd.h"

namespace {

using korvane::pkg::FileJournal;
using korvane::pkg::read_journal;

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

}  // namespace
