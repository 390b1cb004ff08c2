// The demo folder may have any name: whatever its path holds, everything the
// demo scripts write, and everything the installer then installs from it,
// lies inside it. A name the installer or package.xml would read otherwise
// is refused before anything is written.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/program_run.h"
#include "tests/fixtures/servers.h"

namespace korvane::e2e {
namespace {

std::vector<std::string> entries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string xml_text(const std::string &value) {
  std::string out;
  for (char c : value) out += c == '&' ? std::string("&amp;") : std::string(1, c);
  return out;
}

class DemoFolderName : public ::testing::TestWithParam<const char *> {};

TEST_P(DemoFolderName, EverythingLandsInside) {
  if (geteuid() != 0) GTEST_SKIP() << "the installer runs as root";
  test::TempDir dir;
  const std::string demo = dir.path() + "/" + GetParam();
  RunResult r = run("/bin/bash", {source_dir() + "/scripts/make_demo.sh", out_dir() + "/..", demo}, {});
  ASSERT_EQ(r.status, 0) << r.out;

  RunOptions o;
  o.env = {"KORVANE_ROOT=" + demo};
  o.cwd = demo;
  r = run(demo + "/installer/korvaneinstaller_console", {"-q", "-q", "-l", "-S"}, o);
  ASSERT_EQ(r.status, 0) << r.out;
  r = run(demo + "/opt/korvaneinstaller/korvaneinstaller_console",
          {"-q", "-q", "-e", "-l", "-r", "-o", "-d", demo + "/offline", "-I", "-V", "-P", "demo-server"}, o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mode_of(demo + "/opt/demo-server/bin/demo-server"), 0755);
  const std::string xml = read_file(demo + "/etc/korvane/installer.xml");
  for (const char *element : {"TmpPath", "RadivPath", "InstallPath", "ArchivePath"})
    EXPECT_NE(xml.find(std::string("<") + element + ">" + xml_text(demo) + "/"), std::string::npos)
        << element << "\n" << xml;

  // The demo folder is all that the test's folder holds.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Names, DemoFolderName, ::testing::Values("de mo&1", "a&b#c|d e", "&|# "));

// '\' and '$' would be read by the installer ('\' as '/', `$x$` as a path
// variable), '<' and '>' by package.xml's reader.
TEST(DemoFolderRefused, NothingWritten) {
  for (const char *name : {"a\\b&c", "d$x$ly", "a<b", "a>b"}) {
    test::TempDir dir;
    const std::string demo = dir.path() + "/" + name;
    const RunResult r =
        run("/bin/bash", {source_dir() + "/scripts/make_demo.sh", out_dir() + "/..", demo}, {});
    EXPECT_NE(r.status, 0) << name;
    EXPECT_NE(r.out.find("make_demo.sh: the demo folder's path may not hold \\, $, < or >: " + demo),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(entries(dir.path()).empty()) << name;
  }
}

}  // namespace
}  // namespace korvane::e2e
