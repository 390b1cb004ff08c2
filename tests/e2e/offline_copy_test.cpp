// An offline install whose archive folder is full: the failure names what
// was copied where and why (the room left), and leaves no partial archive.
#include "tests/e2e/e2e_fixture.h"
#include "tests/fixtures/small_disk.h"

namespace korvane::e2e {
namespace {

TEST_F(ProgramTest, OfflineCopyOntoAFullArchiveFolderNamesBothEndsAndTheCause) {
  self_install();
  const std::string radiv = root() + "/var/lib/korvaneinstaller/archives";
  test::SmallDisk disk(radiv, 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // dd ends with the disk full.
  run("/bin/dd", {"if=/dev/zero", "of=" + radiv + "/fill", "bs=4096"}, RunOptions{});

  const RunResult r = run_installed(unattended("-I", "demo-server"));
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string archive = "/demo-server-1.0.0.marc";
  // Refused before a byte is written, for the room left.
  EXPECT_NE(r.out.find("unable to copy " + offline() + archive + " to " + radiv + archive +
                       ": not enough free space in " + radiv + ": "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" bytes needed, 0 bytes free"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(radiv + archive), -1);
  EXPECT_EQ(mode_of(root() + "/opt/demo-server"), -1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
}

}  // namespace
}  // namespace korvane::e2e
