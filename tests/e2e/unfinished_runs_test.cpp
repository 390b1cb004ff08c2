// Runs that did not finish what they changed (killed, or failed with a
// rollback that could not put everything back): their work folder outlives
// every run that comes next, and the next run on that product finishes or
// repairs from it. What every later run reports as done is true.
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

constexpr const char *kStrace = "/usr/bin/strace";

class UnfinishedRuns : public HeldRunTest {
 protected:
  std::string installed() const { return root() + "/opt/demo-server"; }

  void edit_port(const std::string &to) {
    std::string text = read_file(config());
    const auto at = text.find("port=8101");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 9, "port=" + to);
    ASSERT_TRUE(write_text(config(), text));
  }
  bool recorded() { return count(installer_xml(), "<product>demo-server</product>") == 1; }
  // The files (not folders) below the install path.
  std::string files_left() const {
    return run("/usr/bin/find", {installed(), "-type", "f"}, RunOptions{}).out;
  }

  // The uninstall of demo-server killed at its first removal in the install
  // path's own folder (the readme's, after the program and the configuration
  // file went): strace follows the removals made through that folder.
  void kill_uninstall_after_the_configuration_went() {
    std::vector<std::string> traced{"-f", "-o", "/dev/null", "-P", installed(),
                                    "-e", "trace=unlinkat",
                                    "-e", "inject=unlinkat:signal=KILL:when=1",
                                    installed_program(), "-q", "-q", "-U", "-P", "demo-server"};
    const RunResult killed = run(kStrace, traced, options());
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out;
    ASSERT_FALSE(exists(config())) << "killed before the configuration file was removed";
    ASSERT_TRUE(exists(installed() + "/README.txt")) << "killed after the readme was removed";
    ASSERT_TRUE(recorded());
  }
};

// Killed after it removed the configuration file, the uninstall's work
// folder stays through another product's uninstall and a -S; the reinstall
// then puts the administrator's edit back. Killed again, the uninstall run
// again finishes: record, files and work folder gone.
TEST_F(UnfinishedRuns, AKilledUninstallIsFinishedOrRepairedByTheNextRunOnItsProduct) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("9999");
  kill_uninstall_after_the_configuration_went();
  const auto kept = listing(backups());

  const struct {
    const char *what;
    std::vector<std::string> args;
    int status;
  } others[] = {{"another product's uninstall", {"-q", "-q", "-U", "-P", "demo-agent"}, 0},
                {"-S", {"-q", "-q", "-l", "-S"}, 2}};
  for (const auto &o : others) {
    const RunResult r = run_installed(o.args);
    EXPECT_EQ(r.status, o.status) << o.what << "\n" << r.out;
    EXPECT_EQ(listing(backups()), kept) << o.what;
  }
  RunResult r = run_installed(unattended("-G", "demo-server"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos) << read_file(config());
  EXPECT_EQ(read_file(installed() + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});

  kill_uninstall_after_the_configuration_went();
  r = run_installed({"-q", "-q", "-l", "-S"});
  EXPECT_EQ(r.status, 2) << r.out;
  r = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(recorded()) << installer_xml();
  EXPECT_EQ(files_left(), "");
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
  EXPECT_EQ(listing(tmp_path()), std::set<std::string>{tmp_path()});
}

// An uninstall that fails after it removed the files (its module's last
// step), with the configuration's folder made immutable meanwhile: the
// rollback cannot put the edited file back, names it, and keeps the
// backups. Through another product's run, the reinstall the message advises
// puts the edit back.
TEST_F(UnfinishedRuns, TheReinstallAFailedUninstallAdvisesFindsItsBackups) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("");
  ASSERT_EQ(run_installed(unattended("-G", "demo-server", "-B")).status, 0);
  edit_port("9999");
  module_in_new_version("UninstallPackage: post-uninstall");
  const std::string output = root() + "/output";
  RunOptions o = held_options();
  o.env.push_back("KORVANE_TEST_RESUME=" + resume_file());
  o.env.push_back("KORVANE_TEST_FAIL_POST=1");
  Started held(start_held({"-q", "-q", "-U", "-P", "demo-server"}, o, output));
  ASSERT_TRUE(exists(stopped()));
  ASSERT_FALSE(exists(config())) << "held before the files were removed";
  const std::optional<int> status = resume_while_immutable(held, installed() + "/etc");
  if (!status) GTEST_SKIP() << "chattr +i is not available here";
  const std::string out = read_file(output);
  const std::string work = backups() + "/demo-server-1.1.0";
  EXPECT_EQ(*status, 1) << out;
  EXPECT_NE(out.find("the rollback could not put back: " + config()), std::string::npos) << out;
  EXPECT_NE(out.find("(configuration backups stay in " + work + ")"), std::string::npos) << out;
  EXPECT_FALSE(exists(config()));
  ASSERT_TRUE(recorded());

  RunResult r = run_installed(unattended("-I", "demo-agent"));
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_NE(read_file(work + "/configs/demo-server.conf").find("port=9999"), std::string::npos);
  r = run_installed(unattended("-G", "demo-server", "-B"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos) << read_file(config());
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

// Runs of 1.1.0, which adds bin/demo-helper, that did not finish: one
// killed after it installed the new files, then an uninstall; one whose
// rollback could not take the new file away (bin/ immutable then), then the
// reinstall of 1.0.0 it advises. Neither leaves a file of 1.1.0.
TEST_F(UnfinishedRuns, NoFileOfAnUnfinishedNewerVersionOutlivesTheNextRun) {
  self_install();
  const std::string helper = installed() + "/bin/demo-helper";
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("InstallPackage: fixing config files", "", "demo-helper");
  {
    Started held(start_held_upgrade());
    ASSERT_GT(held.pid(), 0);
    held.kill_and_reap();
  }
  ASSERT_TRUE(exists(helper)) << "killed before the new files were installed";
  RunResult r = run_installed({"-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Package Uninstalled"), std::string::npos) << r.out;
  EXPECT_EQ(files_left(), "");
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});

  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  ASSERT_EQ(run("/bin/rm", {"-f", stopped()}, {}).status, 0);
  module_in_new_version("InstallPackage: running post-install", "", "demo-helper");
  RunOptions o = held_options();
  o.env.push_back("KORVANE_TEST_RESUME=" + resume_file());
  o.env.push_back("KORVANE_TEST_FAIL_POST=1");
  Started held(start_held(unattended("-G", "demo-server", "-B"), o));
  ASSERT_TRUE(exists(helper));
  const std::optional<int> status = resume_while_immutable(held, installed() + "/bin");
  if (!status) GTEST_SKIP() << "chattr +i is not available here";
  EXPECT_EQ(*status, 1);
  ASSERT_TRUE(exists(helper)) << "the rollback took the new file away";
  r = run_installed(unattended("-G", "demo-server"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(exists(helper));
  EXPECT_EQ(read_file(installed() + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  EXPECT_NE(installer_xml().find("<VersionMinor>0</VersionMinor>"), std::string::npos);
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

}  // namespace
}  // namespace korvane::e2e
