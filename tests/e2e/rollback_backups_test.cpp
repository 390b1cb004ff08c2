// Configuration backups after a run that failed or was killed where its
// backups may be the only copy of the administrator's file: a rollback on a
// full disk or with a read-only folder, an uninstall that fails, a run killed
// at the upgrade's first backup. The next runs keep them and use them only
// where no newer edit stands.
#include <unistd.h>

#include <set>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

class RollbackBackupsTest : public HeldRunTest {
 protected:
  std::string work() const { return backups() + "/demo-server-1.0.0"; }


  // Runs the installed program in a mount namespace of its own, after
  // `setup` (a shell text with the folder as "$1").
  RunResult run_mounted(const std::string &setup, const std::string &folder,
                        const std::vector<std::string> &args) {
    std::vector<std::string> all{"-m", "--propagation", "private", "/bin/sh", "-c",
                                 "{ " + setup + "; } || exit 99; shift; exec \"$@\"", "sh",
                                 folder, installed_program()};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions o = options();
    o.split_error = true;
    return run("/usr/bin/unshare", all, o);
  }

  void edit_port(const std::string &from, const std::string &to) {
    std::string text = read_file(config());
    const auto at = text.find("port=" + from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 5 + from.size(), "port=" + to);
    ASSERT_TRUE(write_text(config(), text));
  }
};

// The configuration's folder on a small full disk: 1.1.0's larger file does
// not fit. The message names the copy and its cause; the rollback puts the
// edited file back (the removal made room for it) with its mode, and the
// next upgrade (with room again) merges the edit.
TEST_F(RollbackBackupsTest, AnUpgradeOnAFullDiskNamesTheCopyAndPutsTheEditBack) {
  if (!tmpfs_mounts()) GTEST_SKIP() << "tmpfs mounts are not available here";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("8101", "9999");
  module_in_new_version("", "[notes]\r\nnote=" + std::string(3 * 4096, 'x') + "\r\n");
  const std::string etc = root() + "/opt/demo-server/etc";
  const std::string disk = root() + "/small-disk";
  ASSERT_EQ(run("/bin/mkdir", {"-p", disk}, RunOptions{}).status, 0);
  // The disk's files are copied onto it first and back out at the end,
  // with their modes.
  const std::string setup =
      "cp -a \"$1/.\" '" + disk + "/' && mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$1\" && "
      "cp -a '" + disk + "/.' \"$1/\" && "
      "{ dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null; true; }";
  std::vector<std::string> args = unattended("-G", "demo-server", "-B");
  args.erase(args.begin());  // one -q: the rollback's boxes are shown
  std::vector<std::string> all{"-m", "--propagation", "private", "/bin/sh", "-c",
                               "{ " + setup + "; } || exit 99; d=\"$1\"; shift; \"$@\"; s=$?; "
                               "rm -f \"$d/fill\" '" + disk + "'/*; cp -a \"$d/.\" '" + disk +
                                   "/'; exit $s",
                               "sh", etc, installed_program()};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions o = options();
  o.split_error = true;
  RunResult r = run("/usr/bin/unshare", all, o);
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  // The source lies in the extraction folder below TmpPath.
  EXPECT_NE(r.err.find("unable to copy " + tmp_path() + "/"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/etc/demo-server.conf to " + config() + ": No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("could not put back"), std::string::npos) << r.err;
  const std::string left = read_file(disk + "/demo-server.conf");
  EXPECT_NE(left.find("port=9999"), std::string::npos) << left;
  EXPECT_EQ(mode_of(disk + "/demo-server.conf"), 0640);

  // The disk as the run left it, now with room.
  ASSERT_TRUE(write_text(config(), left));
  r = run_installed(unattended("-G", "demo-server", "-B"));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=9999"), std::string::npos) << merged.substr(0, 80);
}

// With bin/ read-only the upgrade fails at removing the program; its
// rollback puts back the configuration and the readme. The administrator
// edits the configuration again, and the next upgrade merges that newer
// edit, not the backup the failed run kept.
TEST_F(RollbackBackupsTest, AnEditAfterAFailedUpgradeIsTheOneTheNextUpgradeMerges) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("8101", "9999");
  const std::string readme = read_file(root() + "/opt/demo-server/README.txt");
  module_in_new_version("");
  const std::string bin = root() + "/opt/demo-server/bin";
  const std::string read_only = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"";
  const RunResult probe = run_mounted(read_only + " && ! touch \"$1/probe\"", bin,
                                      {"--version"});
  if (probe.status == 99) GTEST_SKIP() << "read-only bind mounts are not available here";

  RunResult r = run_mounted(read_only, bin, unattended("-G", "demo-server", "-B"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("unable to remove: " + bin + "/demo-server"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("could not put back"), std::string::npos) << r.err;
  EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos);
  EXPECT_EQ(mode_of(config()), 0640);
  EXPECT_EQ(read_file(root() + "/opt/demo-server/README.txt"), readme);
  EXPECT_NE(installer_xml().find("<VersionMinor>0</VersionMinor>"), std::string::npos);
  edit_port("9999", "7777");

  r = run_installed(unattended("-G", "demo-server", "-B"));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=7777"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("port=9999"), std::string::npos) << merged;
  EXPECT_EQ(mode_of(config()), 0640);
}

// An uninstall that fails after its backups, whose rollback puts back all it
// removed, keeps nothing: the configuration is in place, and no folder
// stays. One that fails before it backed anything up leaves no folder either.
TEST_F(RollbackBackupsTest, AFailedUninstallThatPutEverythingBackKeepsNoFolder) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("8101", "9999");
  const std::string bin = root() + "/opt/demo-server/bin";
  const std::string read_only = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"";
  const RunResult probe = run_mounted(read_only + " && ! touch \"$1/probe\"", bin,
                                      {"--version"});
  if (probe.status == 99) GTEST_SKIP() << "read-only bind mounts are not available here";

  RunResult r = run_mounted(read_only, bin, {"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("unable to remove: " + bin + "/demo-server"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("configuration backups stay in"), std::string::npos) << r.err;
  EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos);
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});

  // With the configuration's folder full nothing is backed up: no folder stays.
  if (!tmpfs_mounts()) return;
  r = run_mounted("mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$1\" && "
                  "{ dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null; true; }",
                  backups(), {"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err.find("configuration backups stay in"), std::string::npos) << r.err;
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

// An upgrade killed as it puts its first backup in place, and the same
// upgrade killed again after its backups, before it changed anything: what
// they backed up is not taken for the truth, so an edit the administrator
// makes after them is merged by the next upgrade.
TEST_F(RollbackBackupsTest, AnUpgradeKilledAtItsFirstBackupBacksUpAfresh) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("8101", "9999");
  module_in_new_version("InstallPackage: uninstalling old program files");
  // The backup's is the run's sixth rename: four for the kept archive, one
  // for installer.xml (the work folder gets its name by renameat2).
  std::vector<std::string> traced{"-f", "-o", "/dev/null", "-e", "trace=rename",
                                  "-e", "inject=rename:signal=KILL:when=6", installed_program()};
  const auto args = unattended("-G", "demo-server", "-B");
  traced.insert(traced.end(), args.begin(), args.end());
  const RunResult killed = run(strace, traced, options());
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out;
  ASSERT_TRUE(exists(work() + "/upgrade")) << "killed before the work folder was made";
  ASSERT_TRUE(exists(work() + "/journal")) << "killed before the journal was made";
  ASSERT_FALSE(exists(work() + "/configs/demo-server.conf")) << "killed after the backup";

  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_NE(read_file(work() + "/configs/demo-server.conf").find("port=9999"), std::string::npos);
  ASSERT_NE(read_file(root() + "/opt/demo-server/bin/demo-server").find("1.0.0"),
            std::string::npos)
      << "killed after the old files were removed";
  edit_port("9999", "7777");

  const RunResult r = run(installed_program(), args, held_options());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=7777"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("port=9999"), std::string::npos) << merged;
}

}  // namespace
}  // namespace korvane::e2e
