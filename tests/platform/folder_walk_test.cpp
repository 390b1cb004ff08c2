// Opening, listing and removing folders through descriptors, with links and
// renames planted on the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folder_removal.h"
#include "platform/folder_walk.h"
#include "platform/unique_fd.h"
#include "tests/common/temp_folder.h"

namespace fs = std::filesystem;
using korvane::UniqueFd;

namespace {

// Compares device and inode of the open descriptor with what lstat finds at the path, so a link at
// the path is compared as itself rather than as its target; a failing fstat or lstat answers
// false.
bool same_file(int fd, const std::string &path) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// A link as the last name is refused with ELOOP even with a trailing slash, and a link on the way
// is followed only from the folder set to 0755; through the 0777 one it is ELOOP.
TEST(OpenFolderItself, ItsOwnNameIsNeverFollowedAndOnlyRootPlacedLinksOnTheWay) {
  TempFolder t;
  fs::create_directories(t / "real/work");
  write_text(t / "real/file", "");
  fs::create_directory_symlink(t / "real/work", t / "real/link");
  // A link in a folder only its owner writes, and one in a folder others write.
  fs::create_directories(t / "private");
  fs::create_directory_symlink(t / "real", t / "private/via");
  fs::create_directories(t / "shared");
  fs::create_directory_symlink(t / "real", t / "shared/via");
  // Set explicitly so the umask cannot decide which of the two folders others may write.
  ASSERT_EQ(chmod((t / "private").c_str(), 0755), 0);
  ASSERT_EQ(chmod((t / "shared").c_str(), 0777), 0);
  struct Case {
    std::string path;
    int error;  // 0: opens the folder at `opened`
    // Read only when error is 0.
    std::string opened;
  } cases[] = {
      {t / "real/work", 0, t / "real/work"},
      {t / "private/via/work", 0, t / "real/work"},
      {"/", 0, "/"},
      {t / "real/link", ELOOP, ""},
      {t / "real/link/", ELOOP, ""},
      {t / "shared/via/work", ELOOP, ""},
      {t / "real/file", ENOTDIR, ""},
      {t / "real/missing", ENOENT, ""},
      {t / "missing/work", ENOENT, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so a value left over from an earlier case cannot satisfy the errno check.
    errno = 0;
    const UniqueFd fd(korvane::open_folder_itself(c.path));
    if (c.error) {
      EXPECT_FALSE(fd);
      EXPECT_EQ(errno, c.error);
    } else {
      ASSERT_TRUE(fd);
      // Checked by identity, not path text, so "private/via/work" must land on the same inode as
      // "real/work".
      EXPECT_TRUE(same_file(fd.get(), c.opened));
    }
  }
}

// Opened once, the folder is the one removed, whatever is renamed above it
// afterwards; a link inside is removed, not followed.
TEST(FolderRemoval, WorksOnTheOpenedFolderAfterASwapAbove) {
  TempFolder t;
  fs::create_directories(t / "work/left/deep/deeper");
  write_text(t / "work/left/deep/deeper/f", "x");
  write_text(t / "work/left/f", "x");
  fs::create_directories(t / "outside/left");
  write_text(t / "outside/left/keep", "kept");
  fs::create_directory_symlink(t / "outside", t / "work/left/deep/link");
  // Both descriptors are taken before the swap; left is opened relative to work with O_NOFOLLOW.
  const UniqueFd work(korvane::open_folder_itself(t / "work"));
  ASSERT_TRUE(work);
  const UniqueFd left(openat(work.get(), "left", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  ASSERT_TRUE(left);
  // The working folder swapped for a link to a folder with a namesake.
  fs::rename(t / "work", t / "moved");
  fs::create_directory_symlink(t / "outside", t / "work");

  std::vector<std::string> failures;
  // The path argument now leads into outside through the planted link, so keep surviving shows the
  // removal went by the descriptors.
  EXPECT_TRUE(korvane::remove_folder_at(work.get(), "left", left.get(), t / "work/left",
                                        [&](const std::string &p, bool) { failures.push_back(p); }));
  EXPECT_TRUE(failures.empty());
  // symlink_status, so a link left behind would still count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "moved/left")));
  // deep/link pointed at outside; keep surviving shows the link itself was removed and not walked
  // into.
  EXPECT_EQ(read_text(t / "outside/left/keep"), "kept");
}

TEST(RemoveFilesAt, OnlyRegularFilesOfTheNamedFormAndOwner) {
  TempFolder t;
  for (const char *name : {"tmp.1", "tmp.2", "other"}) write_text(t / name, "");
  fs::create_directories(t / "tmp.dir");
  write_text(t / "target", "kept");
  fs::create_symlink(t / "target", t / "tmp.link");
  const bool root = geteuid() == 0;
  write_text(t / "tmp.foreign", "");
  if (root) {
    ASSERT_EQ(chown((t / "tmp.foreign").c_str(), 65534, 65534), 0);
  }
  const UniqueFd dir(open(t.path().c_str(), O_RDONLY | O_DIRECTORY));
  // substr(0, 4) on a name shorter than four characters returns the whole name, so it does not
  // throw.
  const auto named = [](std::string_view name) { return name.substr(0, 4) == "tmp."; };

  EXPECT_EQ(korvane::remove_files_at(dir.get(), named, korvane::FileOwner::kUs), root ? 2 : 3);
  EXPECT_FALSE(fs::exists(t / "tmp.1"));
  EXPECT_FALSE(fs::exists(t / "tmp.2"));
  EXPECT_TRUE(fs::exists(t / "other"));
  EXPECT_TRUE(fs::is_directory(t / "tmp.dir"));
  EXPECT_TRUE(fs::is_symlink(t / "tmp.link"));
  EXPECT_EQ(read_text(t / "target"), "kept");
  EXPECT_EQ(fs::exists(t / "tmp.foreign"), root);
  EXPECT_EQ(korvane::remove_files_at(dir.get(), named, korvane::FileOwner::kAnyone), root ? 1 : 0);

  const UniqueFd file(open((t / "other").c_str(), O_RDONLY));
  errno = 0;
  // A descriptor to a regular file answers -1 with ENOTDIR rather than a count.
  EXPECT_EQ(korvane::remove_files_at(file.get(), named, korvane::FileOwner::kAnyone), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace
