// Unattended offline actions as a user runs them from the command line.
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

std::string product_dir(const std::string &root) { return root + "/opt/demo-server"; }

TEST_F(ProgramTest, InstallUpgradeReinstallUninstall) {
  self_install();
  const std::string dir = product_dir(root());
  const std::string conf = dir + "/etc/demo-server.conf";

  // unattended adds -V, so the install runs with no version question. The checks after it read the
  // program text, the three modes and the config file's owner uid 0.
  RunResult r = run_installed(unattended("-I", "demo-server"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  EXPECT_EQ(mode_of(dir + "/bin/demo-server"), 0755);
  EXPECT_EQ(mode_of(conf), 0640);
  EXPECT_EQ(mode_of(dir + "/README.txt"), 0644);
  EXPECT_EQ(owner_of(conf), 0);
  std::string xml = installer_xml();
  EXPECT_EQ(count(xml, "<product>demo-server</product>"), 1) << xml;
  EXPECT_NE(xml.find("<VersionMinor>0</VersionMinor>"), std::string::npos);
  EXPECT_EQ(count(xml, "<Package>"), 2) << xml;  // the installer's and this one

  // The user's own line in the configuration survives the upgrade's merge.
  std::string edited = read_file(conf);
  ASSERT_FALSE(edited.empty());
  edited += "custom=kept\r\n";
  ASSERT_TRUE(write_text(conf, edited));
  // -B is passed only to the upgrade. The new program text and port=8101 show the 1.1.0 files
  // arrived, while custom=kept shows the user's edit was merged in.
  r = run_installed(unattended("-G", "demo-server", "-B"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.1.0\"\n");
  const std::string merged = read_file(conf);
  EXPECT_NE(merged.find("custom=kept"), std::string::npos) << merged;
  EXPECT_NE(merged.find("port=8101"), std::string::npos) << merged;
  xml = installer_xml();
  EXPECT_EQ(count(xml, "<product>demo-server</product>"), 1) << xml;
  EXPECT_NE(xml.find("<type>upgrade</type>"), std::string::npos) << xml;
  EXPECT_EQ(count(xml, "<Entry>"), 1) << xml;

  // A second install of an installed product is refused: status 1.
  r = run_installed(unattended("-I", "demo-server"));
  EXPECT_EQ(r.status, 1) << r.out;

  // The uninstall is not built with unattended: it has no -o, -d or -V, only the quiet flags, -U
  // and the product.
  r = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mode_of(dir + "/bin/demo-server"), -1);
  xml = installer_xml();
  EXPECT_EQ(count(xml, "<product>demo-server</product>"), 0) << xml;
  // The Installer entry from self_install stays after the last product is removed.
  EXPECT_EQ(count(xml, "<product>Installer</product>"), 1) << xml;
}

// Each case must end with status 1, print its text and leave installer.xml unchanged. An empty
// shown is found at position 0, so it checks nothing.
TEST_F(ProgramTest, FailingActionsAndBadOptions) {
  self_install();
  const std::string before = installer_xml();
  struct Case {
    std::vector<std::string> args;
    const char *shown;
  } cases[] = {
      {unattended("-I", "no-such-product"), ""},
      {{"-q", "-q", "-U", "-P", "demo-agent"}, ""},  // not installed
      {{"-q", "-q", "-e", "-l", "-o", "-d", root() + "/nowhere", "-I", "-V", "-P", "demo-agent"}, ""},
      {{"--no-such-option"}, "Usage:"},
      {{"-h"}, "Usage:"},
  };
  for (const auto &c : cases) {
    const RunResult r = run_installed(c.args);
    // c.args.back() names the case in a failure message: the product, or the lone option.
    EXPECT_EQ(r.status, 1) << c.args.back() << "\n" << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
  EXPECT_EQ(installer_xml(), before);
}

TEST_F(ProgramTest, EndOfInputEndsAtOnce) {
  self_install();
  // Every menu takes its exit answer at the end of input.
  const RunResult r = run_installed({});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Welcome to the Korvane Installer v1.0.20!"), std::string::npos);
  EXPECT_NE(r.out.find("(X) exit"), std::string::npos);
  // n answers the install-all offer; the run then reaches the licence table and still ends with
  // status 0.
  const RunResult offline_run = run_installed({"-o", "-d", offline()}, "n\n");
  EXPECT_EQ(offline_run.status, 0) << offline_run.out;
  EXPECT_NE(offline_run.out.find("|ID |PRODUCT"), std::string::npos) << offline_run.out;
}

}  // namespace
}  // namespace korvane::e2e
