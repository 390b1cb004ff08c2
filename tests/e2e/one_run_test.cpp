// One installer run at a time, what killed runs leave behind, and an upgrade
// killed after it removed the old files.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

constexpr const char *kBusy = "Another installer run is in progress";

std::set<std::string> listing(const std::string &dir) {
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

bool exists(const std::string &path) {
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

class OneRunTest : public ProgramTest {
 protected:
  std::string tmp_path() const { return root() + "/var/tmp/korvaneinstaller"; }
  std::string backups() const { return root() + "/var/backups/korvaneinstaller"; }
  std::string config() const { return root() + "/opt/demo-server/etc/demo-server.conf"; }
  std::string stopped() const { return root() + "/stopped"; }

  // demo-server 1.1.0 as the demo has it, with a package module that holds
  // the upgrade at `stop_at` once.
  void module_in_new_version(const std::string &stop_at) {
    const std::string dir = root() + "/pkg-1.1.0";
    ASSERT_EQ(run("/bin/mkdir", {"-p", dir + "/bin", dir + "/etc"}, {}).status, 0);
    ASSERT_TRUE(write_text(dir + "/bin/demo-server", "#!/bin/sh\necho \"Demo Server 1.1.0\"\n"));
    ASSERT_TRUE(write_text(dir + "/etc/demo-server.conf",
                           "[main]\r\ngreeting=hello from 1.1.0\r\nport=8101\r\n"));
    ASSERT_TRUE(write_text(dir + "/README.txt", "Demo Server 1.1.0\n"));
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
  </Files>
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
    const pid_t pid = start(installed_program(), args, o);
    for (int i = 0; i < 2000 && !exists(stopped()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(exists(stopped())) << "the upgrade never reached: " << stop_at_;
    return pid;
  }

 private:
  std::string stop_at_;
};

// While one run works (an upgrade held after it removed the old files),
// every other run stops at once and changes nothing; once the first is
// killed, the next run takes the lock.
TEST_F(OneRunTest, ASecondRunStopsWhileOneWorks) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  module_in_new_version("InstallPackage: installing files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  const std::string xml = installer_xml();
  const auto opt = listing(root() + "/opt");
  const auto tmp = listing(tmp_path());
  const auto kept = listing(backups());
  // One -q fewer than the unattended form, so that the start-up failure is
  // shown.
  for (std::vector<std::string> args : {unattended("-U", "demo-server", ""),
                                        unattended("-I", "demo-agent"),
                                        unattended("-G", "demo-server", "-B"),
                                        std::vector<std::string>{"-q", "-q", "-l", "-S"}}) {
    args.erase(args.begin());
    const RunResult r = run(installed_program(), args, options());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(kBusy), std::string::npos) << args[args.size() - 2] << "\n" << r.out;
  }
  EXPECT_EQ(installer_xml(), xml);
  EXPECT_EQ(listing(root() + "/opt"), opt);
  EXPECT_EQ(listing(tmp_path()), tmp);
  EXPECT_EQ(listing(backups()), kept);

  EXPECT_EQ(held.kill_and_reap(), 128 + SIGKILL);
  const RunResult after = run_installed(unattended("-I", "demo-agent"));
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(count(installer_xml(), "<product>demo-agent</product>"), 1);
}

// The run that asks for administrator rights leaves the lock to the
// privileged copy: it reaches the elevation tool while another run holds it.
TEST_F(OneRunTest, TheWaitingParentTakesNoLock) {
  self_install();
  const int fd = open((root() + "/etc/korvane/installer.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << "the lock file is beside installer.xml";
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "no run holds the lock after self-installation";
  const RunOptions o = as_nobody_with_pkexec("echo started\nexit 7\n");
  const RunResult r = run(installed_program(), {"-q", "-I"}, o);
  EXPECT_EQ(r.status, 7) << r.out;
  EXPECT_EQ(r.out, "started\n");
  // The same run as root stops on the lock.
  const RunResult root_run = run_installed({"-I"});
  EXPECT_EQ(root_run.status, 1) << root_run.out;
  EXPECT_NE(root_run.out.find(kBusy), std::string::npos) << root_run.out;
  close(fd);
}

// What a killed run left goes with the next run; what is not the installer's
// stays. A working folder is the installer's only when it carries the
// installer's marker, whatever its name: a folder of another program in a
// shared temporary directory stays, and so do folders that an older version
// left without a marker.
TEST_F(OneRunTest, TheNextRunRemovesWhatAKilledRunLeft) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  const std::string etc = root() + "/etc/korvane";
  const std::string marker = ".korvaneinstaller-work";
  enum class Kind { kFile, kFolder, kMarked, kMarkerLink, kMarkerFolder, kMarkerOthers };
  struct Planted {
    std::string path;
    Kind kind;
    bool goes;
  };
  const std::vector<Planted> planted = {
      {etc + "/installer.xml.Ab3xZ9", Kind::kFile, true},  // a temporary of a write
      {etc + "/installer.xml.bak", Kind::kFile, false},
      {etc + "/notes", Kind::kFile, false},
      {tmp_path() + "/demo-server-1.1.0", Kind::kMarked, true},  // extraction folders
      {tmp_path() + "/demo-reports-2.0.0", Kind::kMarked, true},
      {tmp_path() + "/merge", Kind::kMarked, true},
      {backups() + "/demo-server-1.0.0-2", Kind::kMarked, true},  // an uninstall's backups
      {tmp_path() + "/someapp-2.3.4", Kind::kFolder, false},  // another program's
      {tmp_path() + "/demo-agent-1.0.0", Kind::kFolder, false},  // an older version's
      {tmp_path() + "/demo-server-1.1.0.txt", Kind::kFile, false},
      {tmp_path() + "/keep", Kind::kFolder, false},
      {tmp_path() + "/linked-1.0.0", Kind::kMarkerLink, false},
      {tmp_path() + "/folder-1.0.0", Kind::kMarkerFolder, false},
      {tmp_path() + "/others-1.0.0", Kind::kMarkerOthers, false},
  };
  ASSERT_EQ(run("/bin/mkdir", {"-p", tmp_path(), backups()}, {}).status, 0);
  const std::string victim = root() + "/victim";
  ASSERT_TRUE(write_text(victim, "the victim's\n"));
  for (const Planted &p : planted) {
    if (p.kind == Kind::kFile) {
      ASSERT_TRUE(write_text(p.path, "left\n")) << p.path;
      continue;
    }
    ASSERT_EQ(mkdir(p.path.c_str(), 0700), 0) << p.path;
    ASSERT_TRUE(write_text(p.path + "/package.xml", "<InstallPackage/>"));
    const std::string m = p.path + "/" + marker;
    if (p.kind == Kind::kMarked || p.kind == Kind::kMarkerOthers)
      ASSERT_TRUE(write_text(m, ""));
    if (p.kind == Kind::kMarkerOthers) ASSERT_EQ(chown(m.c_str(), 65534, 65534), 0);
    if (p.kind == Kind::kMarkerLink) ASSERT_EQ(symlink(victim.c_str(), m.c_str()), 0);
    if (p.kind == Kind::kMarkerFolder) ASSERT_EQ(mkdir(m.c_str(), 0700), 0);
  }
  const RunResult r = run_installed(unattended("-I", "demo-reports"));
  EXPECT_EQ(r.status, 0) << r.out;
  for (const Planted &p : planted) EXPECT_EQ(exists(p.path), !p.goes) << p.path;
  EXPECT_EQ(read_file(victim), "the victim's\n");
}

// Killed runs leave marked folders: the extraction folders of an upgrade and
// the backups of an uninstall (held after it backed up the configuration,
// before it removed anything). The next run removes them.
TEST_F(OneRunTest, AKilledRunsWorkingFoldersGoWithTheNextRun) {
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

// A run killed between writing a file's new copy and renaming it into place
// (strace kills it at its first renameat) leaves the copy under its new
// name; the next install and the uninstall remove such copies, and only
// regular files of exactly that name.
TEST_F(OneRunTest, NewCopiesOfAKilledRunGoWithTheNextInstallAndTheUninstall) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  const std::string product = root() + "/opt/demo-server";
  const std::string bin = product + "/bin";
  const auto killed_at_first_rename = [&](const std::vector<std::string> &args) {
    std::vector<std::string> traced = {"-f", "-o", "/dev/null", "-e", "trace=renameat", "-e",
                                       "inject=renameat:signal=KILL:when=1", installed_program()};
    traced.insert(traced.end(), args.begin(), args.end());
    return run(strace, traced, options()).status;
  };
  const auto new_copies = [&] {
    return run("/usr/bin/find", {product, "-type", "f", "-regextype", "posix-extended", "-regex",
                                 ".*/\\.korvane-new\\.[A-Za-z0-9]{8}", "-printf", "%P\n"},
               RunOptions{})
        .out;
  };
  const std::string victim = root() + "/victim";
  ASSERT_TRUE(write_text(victim, "the victim's\n"));

  ASSERT_EQ(killed_at_first_rename(unattended("-I", "demo-server")), 128 + SIGKILL);
  ASSERT_EQ(count(new_copies(), "bin/.korvane-new."), 1) << "not killed at the rename";
  // Names like the engine's that are not its new copies.
  const std::vector<std::string> others = {".korvane-new.short", ".korvane-new.ABCDEFG!",
                                           ".korvane-new.ABCDEFGHI", ".korvane-new.linkLink",
                                           ".korvane-new.folderAB", "korvane-new.ABCDEFGH"};
  for (const std::string &name : others) {
    if (name == ".korvane-new.linkLink")
      ASSERT_EQ(symlink(victim.c_str(), (bin + "/" + name).c_str()), 0);
    else if (name == ".korvane-new.folderAB")
      ASSERT_EQ(mkdir((bin + "/" + name).c_str(), 0755), 0);
    else
      ASSERT_TRUE(write_text(bin + "/" + name, "not the installer's\n"));
  }

  RunResult r = run_installed(unattended("-I", "demo-server"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(new_copies(), "");
  EXPECT_EQ(read_file(bin + "/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  for (const std::string &name : others) EXPECT_TRUE(exists(bin + "/" + name)) << name;

  // The same for an upgrade, and the uninstall after it; the others go by
  // hand, so that the uninstall can take the emptied folder with it.
  ASSERT_EQ(killed_at_first_rename(unattended("-G", "demo-server", "-B")), 128 + SIGKILL);
  ASSERT_EQ(count(new_copies(), "bin/.korvane-new."), 1) << "not killed at the rename";
  for (const std::string &name : others)
    ASSERT_EQ(run("/bin/rm", {"-rf", bin + "/" + name}, RunOptions{}).status, 0);
  r = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(new_copies(), "");
  EXPECT_FALSE(exists(bin));
  EXPECT_EQ(read_file(victim), "the victim's\n");
}

// An upgrade killed after it removed the old files: the same upgrade run
// again merges from the backups the killed run made, so the administrator's
// edit survives; nothing of the merge or the work folder stays.
TEST_F(OneRunTest, AnUpgradeKilledAfterRemovingTheOldFilesKeepsTheEdit) {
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
TEST_F(OneRunTest, AResumedUpgradeBacksUpAfreshWhatTheKilledRunLeftInPlace) {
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
TEST_F(OneRunTest, WithOneFolderForTemporariesAndBackupsAKilledUpgradesBackupsStay) {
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
TEST_F(OneRunTest, AHangupDuringAnUpgradeDoesNotEndIt) {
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
TEST_F(OneRunTest, KeptBackupsGoWithTheirCopy) {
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

// A plain upgrade leaves no merge folder in the temporary directory.
TEST_F(OneRunTest, AnUpgradeLeavesNoMergeFolder) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  ASSERT_EQ(run_installed(unattended("-G", "demo-server", "-B")).status, 0);
  EXPECT_EQ(read_file(config()).find("hello from 1.1.0"), std::string::npos)
      << "the merge ran";
  EXPECT_FALSE(exists(tmp_path() + "/merge"));
}

}  // namespace
}  // namespace korvane::e2e
