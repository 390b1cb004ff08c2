#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/locked_file.h"
#include "platform/path_checks.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

TEST(Paths, RootPrefixFromEnvironment) {
  struct Case { const char *root; const char *expect; } cases[] = {
      {nullptr, "/etc/korvane/installer.xml"},
      {"", "/etc/korvane/installer.xml"},
      {"/tmp/r", "/tmp/r/etc/korvane/installer.xml"},
      {"/tmp/r/", "/tmp/r/etc/korvane/installer.xml"},
      {"/", "/etc/korvane/installer.xml"},
  };
  for (const auto &c : cases) {
    if (c.root) setenv("KORVANE_ROOT", c.root, 1); else unsetenv("KORVANE_ROOT");
    EXPECT_EQ(korvane::rooted_path(korvane::kInstallerXml), c.expect) << (c.root ? c.root : "(unset)");
  }
  unsetenv("KORVANE_ROOT");
}

TEST(PathChecks, RelativeNames) {
  struct Case { const char *path; bool safe; } cases[] = {
      {"a/b", true}, {"a..b/c", true}, {"..a", true}, {"", false}, {"/etc/passwd", false},
      {"..", false}, {"a/../b", false}, {"a/..", false}, {"../a", false}, {"a//b", true},
  };
  for (const auto &c : cases) EXPECT_EQ(korvane::is_safe_relative_path(c.path), c.safe) << c.path;
}

TEST(LockedFile, SecondOpenFailsAndLinksAreRefused) {
  fs::path dir = fs::temp_directory_path() / ("korvane-lock-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string target = (dir / "f").string(), err;
  int fd = korvane::open_locked(target.c_str(), O_WRONLY | O_CREAT, 0600, err);
  ASSERT_GE(fd, 0) << err;
  ASSERT_EQ(write(fd, "abc", 3), 3);
  // Another open file description cannot take the lock, and its O_TRUNC must
  // not empty the file the holder is writing.
  int fd2 = korvane::open_locked(target.c_str(), O_WRONLY | O_TRUNC, 0600, err);
  EXPECT_EQ(fd2, -1);
  EXPECT_EQ(fs::file_size(target), 3u);
  close(fd);
  fs::create_symlink(target, dir / "link");
  EXPECT_EQ(korvane::open_locked((dir / "link").c_str(), O_WRONLY, 0600, err), -1);
  fs::remove_all(dir);
}
