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

  // The installed program run through strace, which makes the open of the
  // journal in `work` fail with `error` from its `when`-th one on.
  RunResult run_with_journal_fault(const std::vector<std::string> &args, const std::string &work,
                                   const std::string &error, int when, RunOptions o) {
    std::vector<std::string> traced{"-f", "-o", "/dev/null", "-P", work + "/journal",
                                    "-e", "trace=openat", "-e",
                                    "inject=openat:error=" + error + ":when=" + std::to_string(when) + "+",
                                    installed_program()};
    traced.insert(traced.end(), args.begin(), args.end());
    o.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check cannot run traced
    o.split_error = true;
    return run(kStrace, traced, o);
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

// An upgrade killed once it removed the configuration file leaves the edit
// only in its kept backup; whatever then happens to its journal, every run
// after keeps the folder, and the next upgrade takes the edit from there.
TEST_F(UnfinishedRuns, AJournalPresentButRefusedCostsNoEdit) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("9999");
  module_in_new_version("InstallPackage: installing files");
  {
    Started held(start_held_upgrade());
    held.kill_and_reap();
  }
  ASSERT_FALSE(exists(config())) << "killed before the configuration file was removed";
  const std::string work = backups() + "/demo-server-1.0.0";
  const std::string journal = work + "/journal";
  ASSERT_TRUE(exists(journal));
  save();
  const std::string conf_record = "/etc/demo-server.conf\n";
  const struct {
    const char *name;
    std::string shell;  // run with the journal as $1
  } damages[] = {
      {"a NUL after the last record", "printf '\\0' >>\"$1\""},
      {"a negative length", "printf 'back -5:/x\\n' >>\"$1\""},
      {"cut inside the configuration file's record",
       "n=$(grep -boa 'demo-server.conf' \"$1\" | head -1 | cut -d: -f1); truncate -s $((n+4)) \"$1\""},
      {"a link", "mv \"$1\" \"$1.real\" && ln -s journal.real \"$1\""},
      {"a FIFO", "rm \"$1\" && mkfifo \"$1\""},
      {"a folder", "rm \"$1\" && mkdir \"$1\""},
      {"over its size", "truncate -s 300M \"$1\""},
  };
  for (const auto &d : damages) {
    bring_back();
    ASSERT_EQ(run("/bin/sh", {"-c", d.shell, "sh", journal}, {}).status, 0) << d.name;
    RunResult r = run_installed(unattended("-I", "demo-agent"));
    EXPECT_EQ(r.status, 0) << d.name << "\n" << r.out;
    EXPECT_TRUE(exists(work + "/configs/demo-server.conf")) << d.name;
    r = run_installed(unattended("-G", "demo-server", "-B"));
    EXPECT_EQ(r.status, 0) << d.name << "\n" << r.out;
    EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos)
        << d.name << "\n" << read_file(config());
    EXPECT_EQ(listing(backups()), std::set<std::string>{backups()}) << d.name;
  }
}

// A file a killed upgrade made, replaced since by one of the administrator's
// own, stays through the reinstall of the older version.
TEST_F(UnfinishedRuns, AFileAKilledRunMadeGoesOnlyWhileItIsStillWhatItWrote) {
  self_install();
  const std::string helper = installed() + "/bin/demo-helper";
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("InstallPackage: fixing config files", "", "demo-helper");
  {
    Started held(start_held_upgrade());
    held.kill_and_reap();
  }
  ASSERT_TRUE(exists(helper)) << "killed before the new files were installed";
  ASSERT_EQ(unlink(helper.c_str()), 0);
  ASSERT_TRUE(write_text(helper, "#!/bin/sh\necho mine\n"));
  const RunResult r = run_installed(unattended("-G", "demo-server"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(helper), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(read_file(installed() + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
}

// A rollback whose open of its journal fails with anything but "no such
// file" says so and names what it could not put back, never "unchanged";
// the reinstall it advises keeps the edit.
TEST_F(UnfinishedRuns, ARollbackThatCannotReadItsJournalSaysSo) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit_port("9999");
  module_in_new_version("");
  // `version`: the one installed, which the reinstall the failure advises
  // installs again.
  const auto trial = [&](const std::string &what, const std::vector<std::string> &args,
                         const std::string &version, const std::string &error) {
    const std::string name = what + " " + error, work = backups() + "/demo-server-" + version;
    RunOptions o = options();
    o.env.push_back("KORVANE_TEST_FAIL_POST=1");
    // The run's own opens of its journal come first, the rollback's last:
    // from the first that fails on, the run fails before its rollback.
    bool met = false;
    for (int when = 1; when < 10 && !met; ++when) {
      bring_back();
      const RunResult failed = run_with_journal_fault(args, work, error, when, o);
      EXPECT_EQ(failed.status, 1) << name << "\n" << failed.err;
      met = failed.err.find("the rollback put back nothing") != std::string::npos;
      if (!met) continue;
      EXPECT_NE(failed.err.find("unable to read the journal " + work + "/journal: "),
                std::string::npos)
          << name << "\n" << failed.err;
      EXPECT_NE(failed.err.find("; not put back: "), std::string::npos) << name << failed.err;
      EXPECT_EQ(failed.err.find("unchanged"), std::string::npos) << name << failed.err;
    }
    ASSERT_TRUE(met) << name << ": no rollback met the fault";
    const RunResult again =
        run_installed(unattended("-G", "demo-server", version == "1.0.0" ? "-V" : "-B"));
    EXPECT_EQ(again.status, 0) << name << "\n" << again.out;
    EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos)
        << name << "\n" << read_file(config());
  };
  save();
  for (const std::string error : {"EIO", "EMFILE"})
    trial("upgrade", unattended("-G", "demo-server", "-B"), "1.0.0", error);
  // The uninstall of the version with the failing module.
  bring_back();
  ASSERT_EQ(run_installed(unattended("-G", "demo-server", "-B")).status, 0);
  ASSERT_EQ(run("/bin/rm", {"-rf", saved()}, {}).status, 0);
  save();
  trial("uninstall", {"-q", "-q", "-U", "-P", "demo-server"}, "1.1.0", "EIO");
}

}  // namespace
}  // namespace korvane::e2e
