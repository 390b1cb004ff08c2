// An administrator's line in a configuration file through an upgrade and a
// reinstall killed at each rename they make (the merge's among them), and
// the same run made again: the line is in the product at the end.
#include <unistd.h>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

class KilledConfigTest : public HeldRunTest {
 protected:
  // What a killed run may change, kept aside and brought back per trial.
  void save() {
    ASSERT_EQ(run("/bin/mkdir", {saved()}, {}).status, 0);
    ASSERT_EQ(run("/bin/cp", {"-a", root() + "/opt", root() + "/etc", root() + "/var", saved()}, {})
                  .status,
              0);
  }
  void bring_back() {
    ASSERT_EQ(run("/bin/rm", {"-rf", root() + "/opt", root() + "/etc", root() + "/var"}, {}).status,
              0);
    ASSERT_EQ(run("/bin/cp", {"-a", saved() + "/opt", saved() + "/etc", saved() + "/var", root()},
                  {})
                  .status,
              0);
  }
  std::string saved() const { return root() + "/saved"; }
};

TEST_F(KilledConfigTest, AnAddedLineSurvivesAnUpgradeOrReinstallKilledAtAnyRename) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  ASSERT_TRUE(write_text(config(), read_file(config()) + "admin=mine\r\n"));
  save();
  for (const std::string version : {"-B", "-V"}) {
    const std::vector<std::string> action = unattended("-G", "demo-server", version);
    // Killed at the first rename, the second, ... until a run ends before
    // its kill.
    for (int n = 1; n <= 16; ++n) {
      bring_back();
      std::vector<std::string> traced{"-f", "-o", "/dev/null", "-e", "trace=renameat", "-e",
                                      "inject=renameat:signal=KILL:when=" + std::to_string(n), "--",
                                      installed_program()};
      traced.insert(traced.end(), action.begin(), action.end());
      RunOptions o = options();
      o.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check cannot run traced
      const RunResult killed = run("/usr/bin/strace", traced, o);
      const RunResult again = run_installed(action);
      const std::string trial = version + " killed at rename " + std::to_string(n);
      EXPECT_EQ(again.status, 0) << trial << "\n" << again.out;
      EXPECT_NE(read_file(config()).find("admin=mine"), std::string::npos)
          << trial << "\n" << read_file(config());
      if (killed.status == 0) break;
      EXPECT_EQ(killed.status, 128 + SIGKILL) << trial << "\n" << killed.out;
    }
  }
}

}  // namespace
}  // namespace korvane::e2e
