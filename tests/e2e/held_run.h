// Runs held at one step by a package module of the test's own, and what
// they leave behind when they are killed there.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/immutable_file.h"

namespace korvane::e2e {

inline std::set<std::string> listing(const std::string &dir) {
  const RunResult r = run("/usr/bin/find", {dir}, RunOptions{});
  std::set<std::string> out;
  std::string line;
  for (char c : r.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    out.insert(line);
    line.clear();
  }
  return out;
}

inline bool exists(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A started run that is killed at the end of the test if it still runs.
class Started {
 public:
  explicit Started(pid_t pid) : pid_(pid) {}
  ~Started() {
    if (pid_ > 0) kill_and_reap();
  }
  Started(const Started &) = delete;
  Started &operator=(const Started &) = delete;
  pid_t pid() const { return pid_; }
  int kill_and_reap() {
    kill(pid_, SIGKILL);
    return reap_only();
  }
  // Waits for the run's own end.
  int reap_only() {
    const int status = reap(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

class HeldRunTest : public ProgramTest {
 protected:
  std::string tmp_path() const { return root() + "/var/tmp/korvaneinstaller"; }
  std::string backups() const { return root() + "/var/backups/korvaneinstaller"; }
  std::string config() const { return root() + "/opt/demo-server/etc/demo-server.conf"; }
  std::string stopped() const { return root() + "/stopped"; }

  // demo-server 1.1.0 as the demo has it, with a package module that holds
  // the upgrade at `stop_at` once; `more_conf` is added to its
  // configuration file; `new_program`, when named, is a second program in
  // bin/ that 1.0.0 does not have.
  void module_in_new_version(const std::string &stop_at, const std::string &more_conf = "",
                             const std::string &new_program = "") {
    const std::string dir = root() + "/pkg-1.1.0";
    ASSERT_EQ(run("/bin/mkdir", {"-p", dir + "/bin", dir + "/etc"}, {}).status, 0);
    ASSERT_TRUE(write_text(dir + "/bin/demo-server", "#!/bin/sh\necho \"Demo Server 1.1.0\"\n"));
    ASSERT_TRUE(write_text(dir + "/etc/demo-server.conf",
                           "[main]\r\ngreeting=hello from 1.1.0\r\nport=8101\r\n" + more_conf));
    ASSERT_TRUE(write_text(dir + "/README.txt", "Demo Server 1.1.0\n"));
    std::string more_files;
    if (!new_program.empty()) {
      ASSERT_TRUE(write_text(dir + "/bin/" + new_program, "#!/bin/sh\necho 1.1.0\n"));
      more_files = "<File><Name>bin/" + new_program + "</Name><Type>Exec</Type><chmod>0755</chmod>"
                   "<DefaultInstallPath>$install_path$/bin</DefaultInstallPath></File>\n";
    }
    ASSERT_TRUE(write_text(dir + "/package.xml", R"(<?xml version="1.0"?>
<InstallPackage>
  <product>demo-server</product>
  <ver_major>1</ver_major><ver_minor>1</ver_minor><ver_release>0</ver_release>
  <DefaultInstallPath>)" + root() + R"(/opt/demo-server</DefaultInstallPath>
  <Files>
    <DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>
    <DefaultDirPerms>0755</DefaultDirPerms><DefaultFilePerms>0644</DefaultFilePerms>
    <File><Name>bin</Name><Type>Dir</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>
    <File><Name>bin/demo-server</Name><Type>Exec</Type><chmod>0755</chmod><DefaultInstallPath>$install_path$/bin</DefaultInstallPath></File>
    <File><Name>etc/demo-server.conf</Name><Type>Conf</Type><chmod>0640</chmod><DefaultInstallPath>$install_path$/etc</DefaultInstallPath></File>
    <File><Name>README.txt</Name><Type>Doc</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>
)" + more_files + R"(  </Files>
</InstallPackage>
)"));
    ASSERT_EQ(run("/bin/cp", {out_dir() + "/test_modules/e2e_stop_module.so", dir + "/package.so"},
                  {})
                  .status,
              0);
    ASSERT_EQ(chmod((dir + "/package.so").c_str(), 0755), 0);
    const RunResult made = run(out_dir() + "/korvane_make_archive",
                               {offline() + "/demo-server-1.1.0.marc", dir}, {});
    ASSERT_EQ(made.status, 0) << made.out;
    stop_at_ = stop_at;
  }

  RunOptions held_options() const {
    RunOptions o = options();
    o.env.push_back("KORVANE_TEST_STOP_AT=" + stop_at_);
    o.env.push_back("KORVANE_TEST_STOPPED=" + stopped());
    return o;
  }

  // Starts the unattended upgrade to 1.1.0 and waits until the module holds
  // it; the caller kills it.
  pid_t start_held_upgrade() { return start_held(unattended("-G", "demo-server", "-B")); }

  // Starts a run and waits until the module holds it.
  pid_t start_held(const std::vector<std::string> &args) { return start_held(args, held_options()); }
  pid_t start_held(const std::vector<std::string> &args, const RunOptions &o) {
    return wait_until_held(start(installed_program(), args, o));
  }
  // The same with the run's output going to the file `output`.
  pid_t start_held(const std::vector<std::string> &args, const RunOptions &o,
                   const std::string &output) {
    std::vector<std::string> sh{"-c", "out=$1; shift; exec \"$@\" >\"$out\" 2>&1", "sh", output,
                                installed_program()};
    sh.insert(sh.end(), args.begin(), args.end());
    return wait_until_held(start("/bin/sh", sh, o));
  }

  // What a killed run may change, kept aside and brought back per trial.
  std::string saved() const { return root() + "/saved"; }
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

  // A run held with KORVANE_TEST_RESUME=resume_file() goes on while `folder`
  // is immutable (chattr +i); its exit status, or nullopt when chattr +i is
  // not available here.
  std::string resume_file() const { return root() + "/resume"; }
  std::optional<int> resume_while_immutable(Started &held, const std::string &folder) {
    const Immutable pinned(folder);
    if (!pinned.ok()) return std::nullopt;
    if (write_text(resume_file(), "")) return held.reap_only();
    ADD_FAILURE() << "cannot write " << resume_file();
    return held.kill_and_reap();
  }

 private:
  pid_t wait_until_held(pid_t pid) {
    for (int i = 0; i < 2000 && !exists(stopped()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(exists(stopped())) << "the upgrade never reached: " << stop_at_;
    return pid;
  }
  std::string stop_at_;
};

}  // namespace korvane::e2e
