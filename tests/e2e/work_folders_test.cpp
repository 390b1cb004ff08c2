// What another user may leave in the installer's way: a lock file any user
// can open, and a working folder made first in a folder everyone writes to.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

class WorkFolders : public ProgramTest {
 protected:
  std::string lock() const { return root() + "/etc/korvane/installer.lock"; }
  std::string tmp_path() const { return root() + "/var/tmp/korvaneinstaller"; }
  std::string radiv_path() const { return root() + "/var/lib/korvaneinstaller/archives"; }
  std::string archive_path() const { return root() + "/var/backups/korvaneinstaller"; }

  // A shell command as nobody (no account, no group).
  static std::vector<std::string> nobody_shell(const std::string &command) {
    return {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", command};
  }
  // Runs it; its status.
  int as_nobody(const std::string &command) {
    return run("/usr/bin/setpriv", nobody_shell(command), RunOptions{}).status;
  }
  // The test's folder as the machine's /var/tmp is to every user.
  void shared_var_tmp() {
    ASSERT_EQ(chmod(root().c_str(), 0755), 0);
    ASSERT_EQ(run("/bin/mkdir", {"-p", root() + "/var/tmp"}, {}).status, 0);
    ASSERT_EQ(chmod((root() + "/var").c_str(), 0755), 0);
    ASSERT_EQ(chmod((root() + "/var/tmp").c_str(), 01777), 0);
  }
};

TEST_F(WorkFolders, AnExistingLockBecomesRootsAlone) {
  self_install();
  ASSERT_EQ(chmod(root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(lock().c_str(), 0644), 0);
  ASSERT_EQ(chown(lock().c_str(), 65534, 65534), 0);
  ASSERT_EQ(as_nobody("exec 3<" + lock()), 0) << "nobody can open the lock before the run";

  const RunResult r = run_installed(unattended("-I", "demo-agent"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(owner_of(lock()), 0);
  EXPECT_EQ(mode_of(lock()), 0600);
  EXPECT_NE(as_nobody("exec 3<" + lock()), 0) << "nobody can still open the lock";
}

// A descriptor that nobody opened while the lock was open to others survives
// the change of owner and mode: the run does not blame another installer
// run, and says what an administrator must do.
TEST_F(WorkFolders, ALockHeldByAnotherUserIsNamed) {
  self_install();
  ASSERT_EQ(chmod(root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(lock().c_str(), 0644), 0);
  ASSERT_EQ(chown(lock().c_str(), 65534, 65534), 0);
  Started holder(start("/usr/bin/setpriv",
                       nobody_shell("exec 3<" + lock() + " && flock -n 3 && exec sleep 120"),
                       RunOptions{}));
  bool held = false;
  for (int i = 0; i < 1000 && !held; ++i) {
    const int fd = open(lock().c_str(), O_RDONLY | O_CLOEXEC);
    held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(held) << "nobody never took the lock";
  const std::string xml = installer_xml();

  std::vector<std::string> args = unattended("-I", "demo-agent");
  args.erase(args.begin());  // one -q fewer, so that the start-up failure is shown
  const RunResult r = run_installed(args);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the lock file " + lock() +
                       " was open to other users, and a process holds it: an administrator "
                       "must end the process that holds it or remove the file"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Another installer run is in progress"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/demo-agent"), -1);
  EXPECT_EQ(installer_xml(), xml);

  // Once it is ended, the next run works (and the lock is root's alone).
  holder.kill_and_reap();
  EXPECT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  EXPECT_EQ(owner_of(lock()), 0);
  EXPECT_EQ(mode_of(lock()), 0600);
}

TEST_F(WorkFolders, SelfInstallationMakesThemRootsAlone) {
  self_install();
  for (const std::string &dir : {tmp_path(), radiv_path(), archive_path()}) {
    EXPECT_EQ(owner_of(dir), 0) << dir;
    EXPECT_EQ(mode_of(dir), 0700) << dir;
  }
}

TEST_F(WorkFolders, AFolderSomeoneElseMadeFirstStopsTheRun) {
  shared_var_tmp();
  ASSERT_EQ(as_nobody("mkdir " + tmp_path()), 0);
  const std::string refused = "working folder " + tmp_path() +
                              " (TmpPath) is not owned by root or the effective user but by "
                              "nobody (uid 65534): an administrator must remove it";
  RunResult r = run_package({"-q", "-q", "-l", "-S"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(root() + "/etc/korvane/installer.xml"), -1) << "nothing is installed";
  EXPECT_EQ(mode_of(installed_program()), -1);

  // An administrator removes it; the next self-installation makes it.
  ASSERT_EQ(rmdir(tmp_path().c_str()), 0);
  self_install();
  EXPECT_EQ(owner_of(tmp_path()), 0);

  // Made again by nobody after a clean-up of /var/tmp, opened to others by
  // hand, or a link of root's to a folder (which no operation would follow):
  // every run stops before it works there.
  struct Case {
    std::string dir, setting, fault;
    std::function<void()> make, undo;
  } cases[] = {
      {tmp_path(), "TmpPath",
       "is not owned by root or the effective user but by nobody (uid 65534): an administrator "
       "must remove it",
       [&] {
         ASSERT_EQ(rmdir(tmp_path().c_str()), 0);
         ASSERT_EQ(as_nobody("mkdir -m 0700 " + tmp_path()), 0);
       },
       [&] { ASSERT_EQ(chown(tmp_path().c_str(), 0, 0), 0); }},
      {archive_path(), "ArchivePath",
       "is writable by group or others: an administrator must remove it, or name a folder of "
       "root's alone in installer.xml",
       [&] { ASSERT_EQ(chmod(archive_path().c_str(), 0777), 0); },
       [&] { ASSERT_EQ(chmod(archive_path().c_str(), 0700), 0); }},
      {radiv_path(), "RadivPath", "is not a directory: an administrator must remove it",
       [&] {
         ASSERT_EQ(rename(radiv_path().c_str(), (radiv_path() + ".real").c_str()), 0);
         ASSERT_EQ(symlink((radiv_path() + ".real").c_str(), radiv_path().c_str()), 0);
       },
       [&] {
         ASSERT_EQ(unlink(radiv_path().c_str()), 0);
         ASSERT_EQ(rename((radiv_path() + ".real").c_str(), radiv_path().c_str()), 0);
       }},
  };
  const std::string xml = installer_xml();
  for (const auto &c : cases) {
    c.make();
    r = run_installed(unattended("-I", "demo-agent"));
    EXPECT_EQ(r.status, 1) << c.setting << "\n" << r.out;
    EXPECT_NE(r.out.find("working folder " + c.dir + " (" + c.setting + ") " + c.fault),
              std::string::npos)
        << r.out;
    EXPECT_EQ(mode_of(root() + "/opt/demo-agent"), -1) << c.setting;
    EXPECT_EQ(installer_xml(), xml) << c.setting;
    c.undo();
  }
  EXPECT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
}

}  // namespace
}  // namespace korvane::e2e
