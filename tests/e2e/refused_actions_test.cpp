// Actions that must change nothing: an upgrade that would go down to an
// older version, and the installer's own uninstall.
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

const char *const kNoUpgrade = "No upgrade appears to be available";
const char *const kNotItself = "The installer cannot uninstall itself.";

class RefusedActions : public ProgramTest {
 protected:
  std::string product_dir() const { return root() + "/opt/demo-server"; }
  std::string program_text() const { return read_file(product_dir() + "/bin/demo-server"); }
  // The console's product table from the offline list; `rest` answers the
  // table and the row menu.
  RunResult console(const std::string &rest) {
    return run_installed({}, "\no\n" + offline() + "\nn\n" + rest);
  }
};

// The beta 1.1.0 is installed; the newest release is 1.0.0.
TEST_F(RefusedActions, UpgradeNeverGoesDownWhereverItIsAsked) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server", "-B")).status, 0);
  const std::string beta = program_text();
  ASSERT_NE(beta.find("1.1.0"), std::string::npos) << beta;
  const std::string conf = product_dir() + "/etc/demo-server.conf";
  ASSERT_TRUE(write_text(conf, read_file(conf) + "custom=kept\r\n"));
  const std::string edited = read_file(conf);
  const std::string xml = installer_xml();

  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"latest release", unattended("-G", "demo-server", "-V"), ""},
      {"latest release, asked", unattended("-G", "demo-server", "-V"), "y\n"},
      // The version chosen at the prompt: nothing lies above the installed
      // one, the older release is not one of the choices.
      {"version chosen", unattended("-G", "demo-server", ""), "1.0.0\n"},
  };
  cases[1].args.erase(cases[1].args.begin(), cases[1].args.begin() + 2);  // no -q -q
  for (const auto &c : cases) {
    const RunResult r = run_installed(c.args, c.input);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(kNoUpgrade), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("Package upgraded"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(program_text(), beta) << c.what;
    EXPECT_EQ(read_file(conf), edited) << c.what;
    EXPECT_EQ(installer_xml(), xml) << c.what;
  }

  // The installed version itself still reinstalls.
  const RunResult again = run_installed(unattended("-G", "demo-server", "-B"));
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(program_text(), beta);
  EXPECT_NE(read_file(conf).find("custom=kept"), std::string::npos);
}

TEST_F(RefusedActions, TheInstallerDoesNotUninstallItself) {
  self_install();
  const std::string xml = installer_xml();
  RunResult r = run_installed({"-q", "-q", "-U", "-P", "Installer"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(kNotItself), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Package Uninstalled"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/korvaneinstaller/korvaneinstaller"), 0755);
  EXPECT_EQ(installer_xml(), xml);

  // With a product installed, the same refusal: removing the product first
  // would gain nothing.
  ASSERT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  r = run_installed({"-q", "-q", "-U", "-P", "Installer"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(kNotItself), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("You must remove all other installed applications"), std::string::npos)
      << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/korvaneinstaller/korvaneinstaller"), 0755);
}

TEST_F(RefusedActions, TheConsoleOffersNoUninstallOfTheInstaller) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  // The installer's row (id -1), N typed anyway, then X and Q; then the
  // same menu on a product's row.
  RunResult r = console("-1\nN\nX\nq\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("(R) : Reinstall"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(N) : Uninstall"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Are you sure you want to uninstall"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/korvaneinstaller/korvaneinstaller"), 0755);

  r = console("103\nX\nq\n");
  EXPECT_NE(r.out.find("(N) : Uninstall"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvane::e2e
