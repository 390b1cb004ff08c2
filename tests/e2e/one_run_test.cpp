// One installer run at a time, and what killed runs leave behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

constexpr const char *kBusy = "Another installer run is in progress";

class OneRunTest : public HeldRunTest {};

// While one run works (an upgrade held after it removed the old files),
// every other run stops at once, names it and changes nothing; once the first is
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
    EXPECT_NE(r.out.find(std::string(kBusy) + ": process " + std::to_string(held.pid()) +
                         " of user root (uid 0)"),
              std::string::npos)
        << args[args.size() - 2] << "\n" << r.out;
  }
  // The package's copy of the program names the installed one's run too.
  const RunResult from_package = run(package_program(), {"-q", "-l", "-S"}, options());
  EXPECT_EQ(from_package.status, 1) << from_package.out;
  EXPECT_NE(from_package.out.find(std::string(kBusy) + ": process " + std::to_string(held.pid())),
            std::string::npos)
      << from_package.out;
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
  // The same run as root stops on the lock, which a process that is not an
  // installer run (this test) holds.
  const RunResult root_run = run_installed({"-I"});
  EXPECT_EQ(root_run.status, 1) << root_run.out;
  EXPECT_NE(root_run.out.find("is held by process " + std::to_string(getpid()) +
                              " of user root (uid 0): an administrator must end the process"),
            std::string::npos)
      << root_run.out;
  close(fd);
}

// Another program whose file has the installer's name (flock(1) copied under
// it) is no installer run: the message asks for the process to be ended.
TEST_F(OneRunTest, AProgramNamedAsTheInstallerIsNoInstallerRun) {
  self_install();
  const std::string lock = root() + "/etc/korvane/installer.lock";
  const std::string other = root() + "/other/korvaneinstaller";
  ASSERT_EQ(run("/bin/mkdir", {"-p", root() + "/other"}, RunOptions{}).status, 0);
  ASSERT_EQ(run("/bin/cp", {"/usr/bin/flock", other}, RunOptions{}).status, 0);
  Started holder(start(other, {lock, "/bin/sleep", "60"}, RunOptions{}));
  ASSERT_GT(holder.pid(), 0);
  const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 500 && flock(fd, LOCK_EX | LOCK_NB) == 0; ++i) {
    flock(fd, LOCK_UN);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(fd);
  const RunResult r = run_installed({"-I"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the lock file " + lock + " is held by process " + std::to_string(holder.pid()) +
                       " of user root (uid 0): an administrator must end the process"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(kBusy), std::string::npos) << r.out;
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
    if (p.kind == Kind::kMarked || p.kind == Kind::kMarkerOthers) {
      ASSERT_TRUE(write_text(m, ""));
    }
    if (p.kind == Kind::kMarkerOthers) {
      ASSERT_EQ(chown(m.c_str(), 65534, 65534), 0);
    }
    if (p.kind == Kind::kMarkerLink) {
      ASSERT_EQ(symlink(victim.c_str(), m.c_str()), 0);
    }
    if (p.kind == Kind::kMarkerFolder) {
      ASSERT_EQ(mkdir(m.c_str(), 0700), 0);
    }
  }
  const RunResult r = run_installed(unattended("-I", "demo-reports"));
  EXPECT_EQ(r.status, 0) << r.out;
  for (const Planted &p : planted) EXPECT_EQ(exists(p.path), !p.goes) << p.path;
  EXPECT_EQ(read_file(victim), "the victim's\n");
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
