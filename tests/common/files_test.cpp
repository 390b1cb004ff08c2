/*
 * Tests directory and file helpers: making and pruning directory chains, listing, existence
 * checks, recursive removal, forced deletion by renaming, and chown and chmod, each in its own
 * TempFolder. Paths are given with doubled slashes, backslashes and trailing separators to show
 * the helpers accept them. Symlinks show which helpers follow links and which do not.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "installer_common.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

TEST(Directories, MkdirMakesMissingParents) {
  TempFolder t;
  fs::create_directory(t / "x");
  // Backslash counts as a separator, so x//y\z/ makes y and z inside the existing x.
  EXPECT_EQ(i_mkdir((t / "x//y\\z/").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(t / "x/y/z"));
  EXPECT_EQ(i_mkdir((t / "x/y/z").c_str()), 1) << "all levels exist";
  write_text(t / "x/file", "");
  EXPECT_EQ(i_mkdir((t / "x/file/sub/deeper").c_str()), 0) << "a file blocks a level";
  EXPECT_EQ(i_mkdir(nullptr), 0);

  // Removing empty directories climbs while the parent is empty.
  EXPECT_EQ(i_delete_recurse_emptydirs((t / "x/y/z").c_str()), 1);
  // z and y are removed, but x stays because it still holds file.
  EXPECT_FALSE(fs::exists(t / "x/y"));
  EXPECT_TRUE(fs::exists(t / "x/file"));
}

TEST(Directories, ExistenceAndListing) {
  TempFolder t;
  int count = -1;
  // An empty directory and a regular file both give null with count 0.
  EXPECT_EQ(i_get_directory_list(&count, t.path().c_str()), nullptr) << "empty directory";
  EXPECT_EQ(count, 0);
  write_text(t / "f", "x");
  fs::create_directory(t / "d");
  fs::create_directory_symlink(t / "d", t / "link");
  count = -1;
  EXPECT_EQ(i_get_directory_list(&count, (t / "f").c_str()), nullptr) << "regular file";
  EXPECT_EQ(count, 0);

  // Order is not fixed, so names go through a map. The link to a directory reports is_dir 1,
  // meaning the type is taken after following it.
  i_directory_entry *list = i_get_directory_list(&count, (t.path().string() + "//").c_str());
  ASSERT_NE(list, nullptr);
  std::map<std::string, int> got;
  for (int i = 0; i < count; ++i) got[list[i].name] = list[i].is_dir;
  EXPECT_EQ(i_free_directory_list(list, count), 1);
  EXPECT_EQ(got, (std::map<std::string, int>{{"d", 1}, {"f", 0}, {"link", 1}}));
  // Freeing null succeeds whatever the count.
  EXPECT_EQ(i_free_directory_list(nullptr, 3), 1);

  EXPECT_EQ(i_file_exist((t / "d").c_str()), 1);
  EXPECT_EQ(i_file_exist((t / "f\\").c_str()), 1);
  EXPECT_EQ(i_directory_exist((t / "f").c_str()), 0);
  EXPECT_EQ(i_directory_exist((t / "d/").c_str()), 1);
  EXPECT_EQ(i_file_exist((t / "missing").c_str()), 0);
  EXPECT_EQ(i_file_exist(nullptr), 0);
}

TEST(Deltree, RemovesLinksWithoutEnteringThem) {
  TempFolder t;
  fs::create_directories(t / "outside");
  write_text(t / "outside/victim", "keep me");
  fs::create_directories(t / "tree/a/b");
  write_text(t / "tree/a/b/file", "x");
  write_text(t / "tree/top", "x");
  fs::create_directory_symlink(t / "outside", t / "tree/a/dirlink");
  fs::create_symlink(t / "outside/victim", t / "tree/filelink");

  // Links inside the tree are removed as entries, so outside/victim keeps its text.
  EXPECT_EQ(i_deltree((t / "tree/").c_str()), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "tree")));
  EXPECT_EQ(read_text(t / "outside/victim"), "keep me");

  // A link given as the tree itself is not a directory to remove.
  fs::create_directory_symlink(t / "outside", t / "toplink");
  // Fails on a link to a directory, a missing path and a regular file.
  EXPECT_EQ(i_deltree((t / "toplink").c_str()), 0);
  EXPECT_EQ(read_text(t / "outside/victim"), "keep me");
  EXPECT_EQ(i_deltree((t / "missing").c_str()), 0);
  EXPECT_EQ(i_deltree((t / "outside/victim").c_str()), 0);
}

TEST(ForcedDelete, RenamesOutOfTheWayFirst) {
  TempFolder t;
  // A missing file counts as deleted, and the spare directory may be null.
  EXPECT_EQ(i_delete_file_inodeforce((t / "missing").c_str(), nullptr), 1);

  // f.tmp cannot be deleted (a non-empty directory), so f.tmp.1 is used; a
  // deletable f.tmp.1 is taken after deleting it.
  write_text(t / "f", "old");
  fs::create_directories(t / "f.tmp/inside");
  write_text(t / "f.tmp.1", "stale");
  EXPECT_EQ(i_delete_file_inodeforce((t / "f").c_str(), t.path().c_str()), 1);
  EXPECT_FALSE(fs::exists(t / "f"));
  EXPECT_FALSE(fs::exists(t / "f.tmp.1"));
  // The undeletable f.tmp is left as it was.
  EXPECT_TRUE(fs::is_directory(t / "f.tmp/inside"));

  // A dangling link is an entry too.
  fs::create_symlink(t / "nowhere", t / "dangling");
  EXPECT_EQ(i_delete_file_inodeforce((t / "dangling").c_str(), nullptr), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "dangling")));

  // A temporary that cannot be unlinked (a directory here) moves into the
  // spare directory, replacing a namesake there.
  fs::create_directories(t / "spare");
  fs::create_directories(t / "olddir");
  write_text(t / "spare/olddir.tmp", "namesake");
  EXPECT_EQ(i_delete_file_inodeforce((t / "olddir").c_str(), (t / "spare").c_str()), 1);
  EXPECT_FALSE(fs::exists(t / "olddir"));
  EXPECT_TRUE(fs::is_directory(t / "spare/olddir.tmp"));
}

TEST(Attributes, ChownWithNothingToChangeFails) {
  TempFolder t;
  write_text(t / "f", "");
  struct stat before, after;
  ASSERT_EQ(stat((t / "f").c_str(), &before), 0);
  // uid and gid both -1 ask for no change, which counts as failure. Giving the caller's own uid
  // succeeds and leaves the owner unchanged.
  EXPECT_EQ(i_chown((t / "f").c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(i_chown((t / "f").c_str(), getuid(), static_cast<gid_t>(-1)), 1);
  EXPECT_EQ(i_chmod((t / "f").c_str(), 0640), 1);
  ASSERT_EQ(stat((t / "f").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  // The 07777 mask includes the set-id and sticky bits, so the mode must be exactly 0640.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(i_chmod((t / "missing").c_str(), 0640), 0);
}
