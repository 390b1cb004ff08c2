// An administrator's configuration file of each form through a real upgrade
// and reinstall of the demo product: every run succeeds, every key of the
// file is in the installed one, and so are the new version's keys the
// administrator did not remove.
#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

class MergedConfigTest : public HeldRunTest {
 protected:
  // 1.1.0 as the demo has it with one key more (the module stays idle).
  void SetUp() override {
    HeldRunTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    self_install();
    module_in_new_version("", "timeout=5\r\n");
  }
  std::vector<std::string> upgrade() const { return unattended("-G", "demo-server", "-B"); }
};

TEST_F(MergedConfigTest, EveryKeyOfTheAdministratorsFileSurvivesAnUpgradeAndAReinstall) {
  struct Case {
    const char *what;
    std::string admin, installed;
  } cases[] = {
      {"empty", "", ""},
      {"comments only", "# mine\r\n#\r\n", ""},
      {"blank lines only", "\r\n \r\n\t\r\n", ""},
      {"keys before the first header only", "admin_top=1\r\nother = x  y\r\n",
       "admin_top=1\r\nother=x  y\r\n"},
      {"keys before and after it",
       "admin_top=1\r\n[main]\r\ngreeting=hello from 1.0.0\r\nport=8101\r\nadmin_end=2\r\n",
       "admin_top=1\r\n[main]\r\ngreeting=hello from 1.0.0\r\nport=8101\r\ntimeout=5\r\n"
       "admin_end=2\r\n"},
      {"a key removed and one changed", "admin_top=1\r\n[main]\r\nport=9000\r\n",
       "admin_top=1\r\n[main]\r\nport=9000\r\ntimeout=5\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult installed = run_installed(unattended("-I", "demo-server"));
    ASSERT_EQ(installed.status, 0) << installed.out;
    ASSERT_TRUE(write_text(config(), c.admin));
    for (const char *action : {"upgrade", "reinstall"}) {
      const RunResult r = run_installed(upgrade());
      EXPECT_EQ(r.status, 0) << action << "\n" << r.out;
      EXPECT_EQ(read_file(config()), c.installed) << action;
    }
    const RunResult removed = run_installed(unattended("-U", "demo-server", ""));
    ASSERT_EQ(removed.status, 0) << removed.out;
  }
}

// A file the merge cannot read fails the upgrade with its name and the
// cause; mended, the upgrade goes through.
TEST_F(MergedConfigTest, AnUnreadableFileIsNamedWithItsCause) {
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const std::string admin = "admin_top=1\r\n[]\r\n[main]\r\nport=9000\r\n";
  ASSERT_TRUE(write_text(config(), admin));
  RunOptions o = options();
  o.split_error = true;
  const RunResult failed = run(installed_program(), upgrade(), o);
  EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
  EXPECT_NE(failed.err.find("unable to merge " + config() + ": " + backups() + "/"),
            std::string::npos)
      << failed.err;
  EXPECT_NE(failed.err.find("/demo-server.conf: line 2 is a section header without a name; the "
                            "product in " + root() + "/opt/demo-server is unchanged"),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(read_file(config()), admin);
  const std::string log = read_file(root() + "/var/log/korvaneinstaller/installdebug.txt");
  EXPECT_EQ(log.find("K_merge_configs failed: \r\n"), std::string::npos);
  EXPECT_NE(log.find("K_merge_configs failed: unable to merge " + config()), std::string::npos);

  ASSERT_TRUE(write_text(config(), "admin_top=1\r\n[main]\r\nport=9000\r\n"));
  const RunResult again = run_installed(upgrade());
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(read_file(config()), "admin_top=1\r\n[main]\r\nport=9000\r\ntimeout=5\r\n");
}

}  // namespace
}  // namespace korvane::e2e
