// Upgrades and uninstalls killed or hung up at one step: the configuration
// backups they keep, the working folders the next run removes, and the
// administrator's edits through all of it.
#include <signal.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

class KeptWorkTest : public HeldRunTest {};

// Killed runs leave marked folders: the extraction folders of an upgrade and
// the backups of an uninstall (held after it backed up the configuration,
// before it removed anything). The next run removes them.
TEST_F(KeptWorkTest, AKilledRunsWorkingFoldersGoWithTheNextRun) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("UninstallPackage: removing files");
  // The upgrade's own steps are not held; its package holds the uninstall.
  ASSERT_EQ(run(installed_program(), unattended("-G", "demo-server", "-B"), held_options()).status,
            0);
  const std::set<std::string> empty_backups{backups()};
  ASSERT_EQ(listing(backups()), empty_backups);
  ASSERT_EQ(run("/bin/mkdir", {"-p", tmp_path() + "/someapp-2.3.4"}, {}).status, 0);
  Started held(start_held({"-q", "-q", "-U", "-P", "demo-server"}));
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  const auto kept = listing(backups());
  bool has_backup = false;
  for (const std::string &path : kept)
    has_backup = has_backup || path.find("/configs/demo-server.conf") != std::string::npos;
  EXPECT_TRUE(has_backup) << "the uninstall was not held after its backups";
  EXPECT_TRUE(exists(tmp_path() + "/demo-server-1.1.0"));

  const RunResult r = run_installed(unattended("-I", "demo-agent"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(listing(backups()), empty_backups);
  EXPECT_FALSE(exists(tmp_path() + "/demo-server-1.1.0"));
  EXPECT_TRUE(exists(tmp_path() + "/someapp-2.3.4"));
}

// An upgrade killed after it removed the old files: the same upgrade run
// again merges from the backups the killed run made, so the administrator's
// edit survives; nothing of the merge or the work folder stays.
TEST_F(KeptWorkTest, AnUpgradeKilledAfterRemovingTheOldFilesKeepsTheEdit) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  std::string edited = read_file(config());
  const auto at = edited.find("port=8101");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 9, "port=9999");
  ASSERT_TRUE(write_text(config(), edited));

  module_in_new_version("InstallPackage: installing files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_FALSE(exists(config())) << "killed before the old files were removed";
  ASSERT_NE(installer_xml().find("<VersionMinor>0</VersionMinor>"), std::string::npos);

  const RunResult again = run(installed_program(), unattended("-G", "demo-server", "-B"),
                              held_options());
  ASSERT_EQ(again.status, 0) << again.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=9999"), std::string::npos) << merged;
  EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"),
            "#!/bin/sh\necho \"Demo Server 1.1.0\"\n");
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 1);
  EXPECT_NE(installer_xml().find("<VersionMinor>1</VersionMinor>"), std::string::npos);
  EXPECT_FALSE(exists(tmp_path() + "/merge"));
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

// An upgrade killed after it backed up the configuration, before it changed
// anything: the administrator, still on the old version, edits the file
// again, and the next upgrade merges from that newer edit, not from the
// backup the killed run kept.
TEST_F(KeptWorkTest, AResumedUpgradeBacksUpAfreshWhatTheKilledRunLeftInPlace) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const auto edit_port = [&](const std::string &from, const std::string &to) {
    std::string text = read_file(config());
    const auto at = text.find("port=" + from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 5 + from.size(), "port=" + to);
    ASSERT_TRUE(write_text(config(), text));
  };
  edit_port("8101", "9999");
  module_in_new_version("InstallPackage: uninstalling old program files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_NE(listing(backups()), std::set<std::string>{backups()}) << "nothing was kept";
  ASSERT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"),
            "#!/bin/sh\necho \"Demo Server 1.0.0\"\n")
      << "killed after the old files were removed";
  edit_port("9999", "7777");

  const RunResult again = run(installed_program(), unattended("-G", "demo-server", "-B"),
                              held_options());
  ASSERT_EQ(again.status, 0) << again.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=7777"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("port=9999"), std::string::npos) << merged;
  EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"),
            "#!/bin/sh\necho \"Demo Server 1.1.0\"\n");
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

// With TmpPath and ArchivePath one folder, shared with another program: an
// upgrade killed after it removed the old files keeps its backups through
// the next run's clean-up (which takes only the killed run's extraction
// folders), and the upgrade run again finds them and keeps the edit.
TEST_F(KeptWorkTest, WithOneFolderForTemporariesAndBackupsAKilledUpgradesBackupsStay) {
  self_install();
  std::string xml = installer_xml();
  const std::string tmp_element = "<TmpPath>" + tmp_path() + "</TmpPath>";
  const auto at = xml.find(tmp_element);
  ASSERT_NE(at, std::string::npos) << xml;
  xml.replace(at, tmp_element.size(), "<TmpPath>" + backups() + "</TmpPath>");
  ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml", xml));
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  std::string edited = read_file(config());
  const auto port = edited.find("port=8101");
  ASSERT_NE(port, std::string::npos) << edited;
  edited.replace(port, 9, "port=9999");
  ASSERT_TRUE(write_text(config(), edited));
  ASSERT_EQ(run("/bin/mkdir", {"-p", backups() + "/someapp-2.3.4"}, {}).status, 0);
  ASSERT_TRUE(write_text(backups() + "/someapp-2.3.4/state", "its own\n"));

  module_in_new_version("InstallPackage: installing files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_FALSE(exists(config())) << "killed before the old files were removed";

  RunResult r = run_installed(unattended("-I", "demo-agent"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(backups() + "/someapp-2.3.4/state"), "its own\n");
  EXPECT_FALSE(exists(backups() + "/demo-server-1.1.0")) << "an extraction folder stayed";

  r = run(installed_program(), unattended("-G", "demo-server", "-B"), held_options());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=9999"), std::string::npos) << merged;
  EXPECT_EQ(listing(backups()), (std::set<std::string>{backups(), backups() + "/someapp-2.3.4",
                                                       backups() + "/someapp-2.3.4/state"}));
}

// A hangup (a dropped terminal session) between removing the old files and
// installing the new ones does not end the upgrade.
TEST_F(KeptWorkTest, AHangupDuringAnUpgradeDoesNotEndIt) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("InstallPackage: installing files");
  const std::string resume = root() + "/resume";
  RunOptions o = held_options();
  o.env.push_back("KORVANE_TEST_RESUME=" + resume);
  Started held(start_held(unattended("-G", "demo-server", "-B"), o));
  ASSERT_GT(held.pid(), 0);
  ASSERT_FALSE(exists(config())) << "held before the old files were removed";
  ASSERT_EQ(kill(held.pid(), SIGHUP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(write_text(resume, ""));
  EXPECT_EQ(held.reap_only(), 0);
  EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"),
            "#!/bin/sh\necho \"Demo Server 1.1.0\"\n");
  EXPECT_TRUE(exists(config()));
  EXPECT_NE(installer_xml().find("<VersionMinor>1</VersionMinor>"), std::string::npos);
}

// The backups kept for an interrupted upgrade go when the copy they were
// kept for is removed instead.
TEST_F(KeptWorkTest, KeptBackupsGoWithTheirCopy) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("InstallPackage: installing files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_NE(listing(backups()), std::set<std::string>{backups()}) << "nothing was kept";
  const RunResult removed = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

}  // namespace
}  // namespace korvane::e2e
