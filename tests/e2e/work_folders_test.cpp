// What another user may leave in the installer's way: a lock file any user
// can open, and a working folder made first in a folder everyone writes to.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>

#include <csignal>

#include "platform/unique_fd.h"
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

// A process that is not an installer run holds the lock: every run names it
// and its user, and says what an administrator must do. nobody opened the
// file while it was open to others (a descriptor survives the change of
// owner and mode), once through flock(1) holding it itself, once through a
// shell that keeps the descriptor flock(1) locked and ended; root's holder
// is flock(1) too.
TEST_F(WorkFolders, ALockHeldByAnotherProcessIsNamedAtEveryRun) {
  self_install();
  ASSERT_EQ(chmod(root().c_str(), 0755), 0);
  struct Case {
    const char *what;
    bool as_nobody;
    std::string command;
    const char *user;
  } cases[] = {
      {"flock(1) of nobody", true, "exec flock -n -o " + lock() + " sleep 120",
       "nobody (uid 65534)"},
      {"a shell of nobody", true, "exec 3<" + lock() + " && flock -n 3 && exec sleep 120",
       "nobody (uid 65534)"},
      {"flock(1) of root", false, "exec flock -n -o " + lock() + " sleep 120", "root (uid 0)"},
  };
  for (const Case &c : cases) {
    if (c.as_nobody) {
      ASSERT_EQ(chmod(lock().c_str(), 0644), 0);
      ASSERT_EQ(chown(lock().c_str(), 65534, 65534), 0);
    }
    Started holder(c.as_nobody ? start("/usr/bin/setpriv", nobody_shell(c.command), RunOptions{})
                               : start("/bin/sh", {"-c", c.command}, RunOptions{}));
    bool held = false;
    for (int i = 0; i < 1000 && !held; ++i) {
      const int fd = open(lock().c_str(), O_RDONLY | O_CLOEXEC);
      held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
      if (fd >= 0) close(fd);
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(held) << c.what << " never took the lock";
    const std::string xml = installer_xml();

    std::vector<std::string> args = unattended("-I", "demo-agent");
    args.erase(args.begin());  // one -q fewer, so that the start-up failure is shown
    const std::string named = "the lock file " + lock() + " is held by process " +
                              std::to_string(holder.pid()) + " of user " + c.user +
                              ": an administrator must end the process that holds it or remove "
                              "the file";
    for (const char *run_number : {"first", "second"}) {
      const RunResult r = run_installed(args);
      EXPECT_EQ(r.status, 1) << c.what << ", " << run_number << " run\n" << r.out;
      EXPECT_NE(r.out.find(named), std::string::npos)
          << c.what << ", " << run_number << " run\n" << r.out;
      EXPECT_EQ(r.out.find("Another installer run is in progress"), std::string::npos) << r.out;
      EXPECT_EQ(owner_of(lock()), 0);
      EXPECT_EQ(mode_of(lock()), 0600);
    }
    EXPECT_EQ(mode_of(root() + "/opt/demo-agent"), -1);
    EXPECT_EQ(installer_xml(), xml);
    holder.kill_and_reap();
  }
  // Once it is ended, the next run works.
  EXPECT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
}

// TmpPath shared with another program that has folders named as the
// extraction folders would be, one of them root's and unmarked, and the next
// name after one of them: install, reinstall, upgrade and uninstall each
// extract under a free name and leave those folders as they were.
// Another program's folders in a shared TmpPath under the names our
// extraction and merge folders take: nothing is put into them (a marker there
// would hand them to the clean-up after a killed run), and they stay.
TEST_F(WorkFolders, AnotherProgramsFoldersOfOurWorkingFoldersNamesStay) {
  self_install();
  struct Foreign {
    std::string name;
    uid_t owner;
  };
  const std::vector<Foreign> foreign = {
      {"demo-server-1.0.0", 0}, {"demo-server-1.0.0-1", 65534}, {"demo-server-1.1.0", 0},
      {"merge", 0}};
  std::set<std::string> theirs{tmp_path()};
  const UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch);
  for (const Foreign &f : foreign) {
    const std::string dir = tmp_path() + "/" + f.name;
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
    ASSERT_TRUE(write_text(dir + "/state", f.name + " of another program\n"));
    ASSERT_EQ(chown(dir.c_str(), f.owner, f.owner), 0);
    ASSERT_EQ(chown((dir + "/state").c_str(), f.owner, f.owner), 0);
    theirs.insert(dir);
    theirs.insert(dir + "/state");
    ASSERT_GE(inotify_add_watch(watch.get(), dir.c_str(), IN_CREATE | IN_MOVED_TO), 0) << dir;
  }
  const std::string program = root() + "/opt/demo-server/bin/demo-server";
  struct Action {
    std::string what;
    std::vector<std::string> args;
    std::string version;  // installed after it, none after the uninstall
  };
  const std::vector<Action> actions = {
      {"install", unattended("-I", "demo-server"), "1.0.0"},
      {"reinstall", unattended("-G", "demo-server"), "1.0.0"},
      {"upgrade", unattended("-G", "demo-server", "-B"), "1.1.0"},
      {"uninstall", {"-q", "-q", "-U", "-P", "demo-server"}, ""}};
  for (const auto &[what, args, version] : actions) {
    const RunResult r = run_installed(args);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    if (version.empty())
      EXPECT_FALSE(exists(program)) << what;
    else
      EXPECT_EQ(read_file(program), "#!/bin/sh\necho \"Demo Server " + version + "\"\n") << what;
    EXPECT_EQ(listing(tmp_path()), theirs) << what;
    for (const Foreign &f : foreign) {
      const std::string dir = tmp_path() + "/" + f.name;
      EXPECT_EQ(read_file(dir + "/state"), f.name + " of another program\n") << what;
      EXPECT_EQ(owner_of(dir), long(f.owner)) << what;
    }
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(watch.get(), events, sizeof events);
    EXPECT_LT(n, 0) << what << ": a run made something inside another program's folder";
  }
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
      // It may hold the only copy of an unfinished run's files: the advice
      // keeps it.
      {archive_path(), "ArchivePath",
       "is writable by group or others: an administrator must chmod 700 it, or name a folder of "
       "root's alone in installer.xml if others share it",
       [&] { ASSERT_EQ(chmod(archive_path().c_str(), 0775), 0); },
       [&] { ASSERT_EQ(chmod(archive_path().c_str(), 0700), 0); }},
      {archive_path(), "ArchivePath",
       "is not owned by root or the effective user but by nobody (uid 65534): it holds the "
       "installer's folders: an administrator must chown root:root and chmod 700 it",
       [&] {
         ASSERT_EQ(mkdir((archive_path() + "/demo-server-1.0.0").c_str(), 0700), 0);
         ASSERT_EQ(chown(archive_path().c_str(), 65534, 65534), 0);
       },
       [&] {
         ASSERT_EQ(chown(archive_path().c_str(), 0, 0), 0);
         ASSERT_EQ(rmdir((archive_path() + "/demo-server-1.0.0").c_str()), 0);
       }},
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

// A working folder is made under a temporary name with its marker, and
// renamed to one before it is removed, losing its marker last: a run killed
// at any point leaves a marked folder or an empty one of that form, and the
// next run removes both. Another program's folder of that form that holds
// something stays. An install killed at each making, renaming and removal
// of a file or folder, then run again, leaves nothing in the working folders.
TEST_F(WorkFolders, NothingAKilledRunLeavesInTheWorkingFoldersStays) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  for (const std::string &dir : {tmp_path(), archive_path()}) {
    ASSERT_EQ(mkdir((dir + "/.korvaneinstaller-tmp-AbC123").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/.korvaneinstaller-tmp-theirs").c_str(), 0700), 0);
    ASSERT_TRUE(write_text(dir + "/.korvaneinstaller-tmp-theirs/state", "theirs\n"));
  }
  ASSERT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  for (const std::string &dir : {tmp_path(), archive_path()}) {
    EXPECT_EQ(listing(dir), (std::set<std::string>{dir, dir + "/.korvaneinstaller-tmp-theirs",
                                                   dir + "/.korvaneinstaller-tmp-theirs/state"}));
    ASSERT_EQ(run("/bin/rm", {"-rf", dir + "/.korvaneinstaller-tmp-theirs"}, {}).status, 0);
  }
  ASSERT_EQ(run_installed({"-q", "-q", "-U", "-P", "demo-agent"}).status, 0);

  const std::vector<std::string> install = unattended("-I", "demo-agent");
  for (const std::string call : {"mkdir", "renameat", "renameat2", "unlinkat"}) {
    for (int n = 1;; ++n) {
      std::vector<std::string> traced{"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                      "inject=" + call + ":signal=KILL:when=" + std::to_string(n),
                                      installed_program()};
      traced.insert(traced.end(), install.begin(), install.end());
      if (run(strace, traced, options()).status != 128 + SIGKILL) break;  // past its last call
      run_installed(install);
      for (const std::string &dir : {tmp_path(), archive_path()})
        EXPECT_EQ(listing(dir), std::set<std::string>{dir}) << call << " #" << n;
      ASSERT_EQ(run_installed({"-q", "-q", "-U", "-P", "demo-agent"}).status, 0)
          << call << " #" << n;
    }
  }
}

// An upgrade killed while it fetched the new version left the installed
// version's archive pair set aside: the next run puts it back under the name
// installer.xml records, and the uninstall then takes it away with the rest.
TEST_F(WorkFolders, AnArchivePairAKilledUpgradeSetAsideComesBack) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const std::string archive = radiv_path() + "/demo-server-1.0.0.marc";
  ASSERT_EQ(access(archive.c_str(), F_OK), 0) << "the archive's name changed";
  for (const std::string &name : {archive, archive + ".md5"})
    ASSERT_EQ(rename(name.c_str(), (name == archive ? archive + ".previous"
                                                    : archive + ".previous.md5").c_str()),
              0);
  // Another user's file of that form is not ours to move.
  const std::string theirs = radiv_path() + "/theirs.marc.previous";
  ASSERT_TRUE(write_text(theirs, "theirs\n"));
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);

  ASSERT_EQ(run_installed({"-q", "-q", "-U", "-P", "demo-agent"}).status, 1);  // not installed
  for (const std::string &name : {archive, archive + ".md5", theirs})
    EXPECT_EQ(access(name.c_str(), F_OK), 0) << name;
  for (const std::string &name : {archive + ".previous", archive + ".previous.md5",
                                  radiv_path() + "/theirs.marc"})
    EXPECT_EQ(access(name.c_str(), F_OK), -1) << name;
  ASSERT_EQ(run_installed({"-q", "-q", "-U", "-P", "demo-server"}).status, 0);
  EXPECT_EQ(access(archive.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace korvane::e2e
