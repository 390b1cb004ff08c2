// An administrator's line in a configuration file through an upgrade and a
// reinstall cut off by a power cut at each rename they make (the merge's
// among them: killed there, and what they renamed into place unsynced
// emptied), and the same run made again: the line is in the product at the
// end.
#include <unistd.h>

#include "tests/e2e/held_run.h"
#include "tests/e2e/power_cut.h"

namespace korvane::e2e {
namespace {

using KilledConfigTest = HeldRunTest;

TEST_F(KilledConfigTest, AnAddedLineSurvivesAnUpgradeOrReinstallCutOffAtAnyRename) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  ASSERT_TRUE(write_text(config(), read_file(config()) + "admin=mine\r\n"));
  save();
  const std::string trace = root() + "/trace";
  for (const std::string version : {"-B", "-V"}) {
    const std::vector<std::string> action = unattended("-G", "demo-server", version);
    // Cut off by a power cut at the first rename, the second, ... until a
    // run ends before it: killed there, and what it renamed into place
    // unsynced emptied (nothing, and it is a kill).
    for (int n = 1; n <= 16; ++n) {
      bring_back();
      std::vector<std::string> traced = power_cut_trace(trace);
      for (const std::string &option : {std::string("-e"), "inject=renameat:signal=KILL:when=" + std::to_string(n),
                                        std::string("--"), installed_program()})
        traced.push_back(option);
      traced.insert(traced.end(), action.begin(), action.end());
      RunOptions o = options();
      o.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check cannot run traced
      const RunResult killed = run("/usr/bin/strace", traced, o);
      const int emptied = cut_power(trace);
      const RunResult again = run_installed(action);
      const std::string trial = version + " cut off at rename " + std::to_string(n) + " (" +
                                std::to_string(emptied) + " files emptied)";
      EXPECT_EQ(again.status, 0) << trial << "\n" << again.out;
      EXPECT_NE(read_file(config()).find("admin=mine"), std::string::npos)
          << trial << "\n" << read_file(config());
      if (killed.status == 0) break;
      EXPECT_EQ(killed.status, 128 + SIGKILL) << trial << "\n" << killed.out;
    }
  }
}

// The merge's rename fails as the file system turns read-only, and so does
// every rename of the rollback: the message names the file and its cause,
// and the reinstall it advises keeps the line (the kept backup, not the
// shipped file the failed run left, is the administrator's).
TEST_F(KilledConfigTest, AReinstallAfterAReadOnlyMergeKeepsTheLine) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  ASSERT_TRUE(write_text(config(), read_file(config()) + "admin=mine\r\n"));
  const std::vector<std::string> upgrade = unattended("-G", "demo-server", "-B");
  std::vector<std::string> traced{"-f", "-o", "/dev/null", "-e", "trace=renameat", "-e",
                                  "inject=renameat:error=EROFS:when=4+", "--", installed_program()};
  traced.insert(traced.end(), upgrade.begin(), upgrade.end());
  RunOptions o = options();
  o.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  o.split_error = true;
  const RunResult failed = run("/usr/bin/strace", traced, o);
  EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
  EXPECT_NE(failed.err.find("unable to write " + config() + ": Read-only file system; the "
                            "rollback could not put back: "),
            std::string::npos)
      << failed.err;

  const RunResult again = run_installed(unattended("-G", "demo-server"));
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(read_file(config()).find("admin=mine"), std::string::npos) << read_file(config());
}

}  // namespace
}  // namespace korvane::e2e
