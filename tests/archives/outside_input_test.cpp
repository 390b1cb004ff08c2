// Files that come from outside (the offline directory, a package's texts)
// as the program finds them when someone planted something else there, and
// the folders that hold archives.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "archive_fixture.h"
#include "installer_archives.h"
#include "installer_common.h"
#include "tests/fixtures/small_disk.h"

namespace {

using korvane::test::present;
using korvane::test::put;

class OutsideInput : public korvane::test::ArchiveTest {
 protected:
  // A reader that waits on a FIFO never returns: the alarm ends the test
  // run instead of letting it hang.
  void SetUp() override {
    ArchiveTest::SetUp();
    ::alarm(60);
  }
  void TearDown() override {
    ::alarm(0);
    ArchiveTest::TearDown();
  }
  void fifo_at(const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
  }
  static mode_t mode_of(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(OutsideInput, FifosInTheOfflineDirectoryAreRefusedNotWaitedOn) {
  struct Case {
    const char *name;
    std::function<void()> plant;
    std::string message;
    std::string not_left;  // the copy that failed leaves nothing here
  } cases[] = {
      {"archive", [&] { write_offline_list("gw.marc"); fifo_at(offline_ + "/gw.marc"); },
       "unable to copy " + offline_ + "/gw.marc to " + radiv_ + "/gw.marc: not a regular file", radiv_ + "/gw.marc"},
      {"sum file",
       [&] {
         write_offline_list("gw.marc");
         put(offline_ + "/gw.marc", "x");
         fifo_at(offline_ + "/gw.marc.md5");
       },
       "unable to copy " + offline_ + "/gw.marc.md5 to " + radiv_ + "/gw.marc.md5: not a regular file",
       radiv_ + "/gw.marc.md5"},
      {"product list", [&] { fifo_at(offline_ + "/offline_licenses.xml"); }, "not a regular file", ""},
  };
  for (const auto &c : cases) {
    std::filesystem::remove_all(offline_);
    std::filesystem::remove_all(radiv_);
    c.plant();
    if (c.not_left.empty()) {
      int n = -1;
      EXPECT_EQ(i_combined_getlicenses(0, nullptr, nullptr, offline_.c_str(), &n, err_, sizeof err_), nullptr);
      EXPECT_EQ(n, 0);
    } else {
      EXPECT_EQ(get(0), 0) << c.name;
      EXPECT_FALSE(present(c.not_left)) << c.name;
    }
    EXPECT_EQ(std::string(err_), c.message) << c.name;
  }
}

// The agreement and the readme are read with the one whole-file reader.
TEST_F(OutsideInput, WholeFileReaderTakesRegularFilesThroughLinksAndNothingElse) {
  put(dir_ + "/pkg/README", "read me");
  std::filesystem::create_symlink(dir_ + "/pkg/README", dir_ + "/pkg/LINKED");
  fifo_at(dir_ + "/pkg/EULA.txt");
  std::filesystem::create_symlink(dir_ + "/pkg/EULA.txt", dir_ + "/pkg/LINKED_FIFO");
  struct Case {
    const char *name;
    const char *text;  // nullptr: refused with this message
    const char *message;
  } cases[] = {
      {"README", "read me", ""},
      {"LINKED", "read me", ""},
      {"EULA.txt", nullptr, "not a regular file"},
      {"LINKED_FIFO", nullptr, "not a regular file"},
      {"missing", nullptr, "No such file or directory"},
  };
  for (const auto &c : cases) {
    char err[256] = "";
    size_t len = 0;
    char *text = i_read_file((dir_ + "/pkg/" + c.name).c_str(), &len, err, sizeof err);
    if (c.text) {
      ASSERT_NE(text, nullptr) << c.name << ": " << err;
      EXPECT_EQ(std::string(text, len), c.text);
    } else {
      EXPECT_EQ(text, nullptr) << c.name;
      EXPECT_STREQ(err, c.message) << c.name;
    }
    std::free(text);
  }
}

// Only the digits of a sum file count, so only they are copied: a sum file
// padded to gigabytes costs nothing.
TEST_F(OutsideInput, HugeSumFileCopiesOnlyItsDigits) {
  write_offline_list("gw.marc");
  write_pair(offline_, "gw.marc", "archive bytes");
  ASSERT_EQ(::truncate((offline_ + "/gw.marc.md5").c_str(), off_t(2) << 30), 0);
  ASSERT_EQ(get(0), 1) << err_;
  EXPECT_EQ(korvane::test::slurp(radiv_ + "/gw.marc.md5"), korvane::test::md5_hex("archive bytes"));
}

TEST_F(OutsideInput, OfflineCopyOntoAFullDiskLeavesNoPartialArchive) {
  korvane::test::SmallDisk disk(radiv_, 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  write_offline_list("gw.marc");
  write_pair(offline_, "gw.marc", std::string(256 * 1024, 'a'));
  EXPECT_EQ(get(0), 0);
  EXPECT_EQ(std::string(err_), "unable to copy " + offline_ + "/gw.marc to " + radiv_ +
                                   "/gw.marc: not enough free space in " + radiv_ +
                                   ": 262144 bytes needed, 65536 bytes free");
  EXPECT_FALSE(present(radiv_ + "/gw.marc"));
}

// The archive directory is root's alone, whether the download makes it or
// finds it open from an earlier version.
TEST_F(OutsideInput, ArchiveDirectoryIsPrivate) {
  for (bool existed : {false, true}) {
    std::filesystem::remove_all(radiv_);
    if (existed) {
      std::filesystem::create_directories(radiv_);
      ::chmod(radiv_.c_str(), 0755);
    }
    write_offline_list("gw.marc");
    write_pair(offline_, "gw.marc", "archive bytes");
    ASSERT_EQ(get(0), 1) << err_;
    EXPECT_EQ(mode_of(radiv_), 0700u) << existed;
  }
}

}  // namespace
