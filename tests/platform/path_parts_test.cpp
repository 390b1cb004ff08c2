/*
 * Checks folder_of and base_name against one table: a bare name has folder ".", a trailing slash
 * leaves an empty base, and in "a//b" only the last slash is cut off.
 */
#include <gtest/gtest.h>

#include "platform/path_parts.h"

TEST(PathParts, FolderAndBaseName) {
  struct Case {
    const char *path, *folder, *base;
  } cases[] = {
      {"/etc/korvane/installer.xml", "/etc/korvane", "installer.xml"},
      {"/installer.xml", "/", "installer.xml"},
      {"installer.xml", ".", "installer.xml"},
      {"work/a.radiv", "work", "a.radiv"},
      {"/opt/k/", "/opt/k", ""},
      {"/", "/", ""},
      {"", ".", ""},
      {"a//b", "a/", "b"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(korvane::folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(korvane::base_name(c.path), c.base) << c.path;
  }
}
