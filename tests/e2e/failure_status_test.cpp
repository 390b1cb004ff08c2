// A command-line action that fails, or never runs, ends with status 1 and one
// line with its reason on standard error, whatever the quiet level; its
// record in installer.xml tells the truth about what is installed.
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

const char *const kLine = "korvaneinstaller: ";

// The lines of standard error that carry a failure's reason.
int failure_lines(const RunResult &r) { return count(r.err, kLine); }

class FailureStatusTest : public ProgramTest {
 protected:
  RunResult run_split(const std::vector<std::string> &args) {
    RunOptions o = options();
    o.split_error = true;
    return run(installed_program(), args, o);
  }

  // Runs the installed program with `folder` read-only for it alone: a
  // read-only bind mount in a mount namespace of its own, so that nothing
  // stays mounted when the run ends (root ignores mode bits).
  RunResult run_with_read_only(const std::string &folder, const std::vector<std::string> &args,
                               const std::string &program = "") {
    std::vector<std::string> all{"-m", "--propagation", "private", "/bin/sh", "-c",
                                 "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                 "shift && exec \"$@\"",
                                 "sh", folder, program.empty() ? installed_program() : program};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions o = options();
    o.split_error = true;
    return run("/usr/bin/unshare", all, o);
  }

  // Whether this machine lets a test mount a folder read-only.
  bool read_only_mounts() {
    RunOptions o;
    const RunResult probe = run(
        "/usr/bin/unshare",
        {"-m", "--propagation", "private", "/bin/sh", "-c",
         "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && ! touch \"$1/probe\"",
         "sh", root()},
        o);
    return probe.status == 0;
  }

  // Runs the installed program with a small full tmpfs on `folder`, in a
  // mount namespace of its own; `free_pages` pages of 4 KiB stay free.
  RunResult run_with_full_disk(const std::string &folder, const std::vector<std::string> &args,
                               int free_pages = 0) {
    std::vector<std::string> all{"-m", "--propagation", "private", "/bin/sh", "-c",
                                 "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$1\" && "
                                 "{ dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null; true; } && "
                                 "truncate -s -$(($2 * 4096)) \"$1/fill\" && "
                                 "shift 2 && exec \"$@\"",
                                 "sh", folder, std::to_string(free_pages), installed_program()};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions o = options();
    o.split_error = true;
    return run("/usr/bin/unshare", all, o);
  }


  std::string product_dir() const { return root() + "/opt/demo-server"; }
  std::string xml_dir() const { return root() + "/etc/korvane"; }
};

TEST_F(FailureStatusTest, ActionThatNeverRanFails) {
  self_install();
  const std::string before = installer_xml();
  // Without a source the login menu opens; the end of input leaves it.
  const std::vector<std::vector<std::string>> cases{
      {"-I", "-P", "demo-server"},
      {"-q", "-q", "-I", "-P", "demo-server"},
  };
  for (const auto &args : cases) {
    const RunResult r = run_split(args);
    EXPECT_EQ(r.status, 1) << args.size() << "\n" << r.out << r.err;
    EXPECT_EQ(failure_lines(r), 1) << r.err;
    EXPECT_NE(r.err.find("did not run"), std::string::npos) << r.err;
  }
  EXPECT_EQ(mode_of(product_dir()), -1);
  EXPECT_EQ(installer_xml(), before);
}

TEST_F(FailureStatusTest, FailureLineAtEveryQuietLevel) {
  self_install();
  const std::string reason = "Unable to find match for requested license/product";
  for (const int level : {0, 1, 2}) {
    std::vector<std::string> args(size_t(level), "-q");
    for (const char *a : {"-e", "-l", "-r", "-o", "-d"}) args.push_back(a);
    args.push_back(offline());
    for (const char *a : {"-I", "-V", "-P", "no-such-product"}) args.push_back(a);
    const RunResult r = run_split(args);
    EXPECT_EQ(r.status, 1) << level << "\n" << r.out;
    EXPECT_EQ(r.err, std::string(kLine) + reason + "\n") << level;
    // The boxes keep their quiet levels: an error is hidden at level 2 only.
    EXPECT_EQ(r.out.find(reason) != std::string::npos, level < 2) << level << "\n" << r.out;
  }
}

TEST_F(FailureStatusTest, RecordThatCannotBeWrittenFailsTheAction) {
  if (!read_only_mounts()) GTEST_SKIP() << "read-only bind mounts are not available here";
  self_install();
  const std::string conf = product_dir() + "/etc/demo-server.conf";

  // Nothing is installed when its record cannot be kept.
  RunResult r = run_with_read_only(xml_dir(), unattended("-I", "demo-server"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(failure_lines(r), 1) << r.err;
  EXPECT_NE(r.err.find("install package failed: unable to write " + xml_dir() +
                       "/installer.xml: Read-only file system"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(mode_of(product_dir()), -1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);

  r = run_split(unattended("-I", "demo-server"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_TRUE(r.err.empty()) << r.err;
  const std::string installed = installer_xml();

  // Neither an upgrade nor an uninstall touches the product without its record.
  const std::vector<std::vector<std::string>> changes{
      unattended("-G", "demo-server", "-B"), {"-q", "-q", "-U", "-P", "demo-server"}};
  for (const auto &args : changes) {
    r = run_with_read_only(xml_dir(), args);
    EXPECT_EQ(r.status, 1) << args.back() << "\n" << r.out << r.err;
    EXPECT_EQ(failure_lines(r), 1) << r.err;
    EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(product_dir() + "/bin/demo-server"),
              "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
    EXPECT_NE(mode_of(conf), -1);
    EXPECT_EQ(installer_xml(), installed);
  }
}

TEST_F(FailureStatusTest, RemovalThatFailsKeepsTheRecord) {
  if (!read_only_mounts()) GTEST_SKIP() << "read-only bind mounts are not available here";
  self_install();
  RunResult r = run_split(unattended("-I", "demo-server"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string installed = installer_xml();

  r = run_with_read_only(product_dir(), {"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(failure_lines(r), 1) << r.err;
  // Every file that stayed, in the list's order, with the one cause they share.
  EXPECT_NE(r.err.find("unable to remove: " + product_dir() + "/bin/demo-server, " +
                       product_dir() + "/etc/demo-server.conf, " + product_dir() +
                       "/README.txt: Read-only file system; the product in " + product_dir() +
                       " is unchanged"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Package Uninstalled"), std::string::npos) << r.out;
  EXPECT_NE(mode_of(product_dir() + "/bin/demo-server"), -1);
  EXPECT_EQ(installer_xml(), installed);

  // Once the folder can be written the same uninstall goes through.
  r = run_split({"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(mode_of(product_dir() + "/bin/demo-server"), -1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
}

// With the folder of the configuration backups full, an upgrade, a reinstall
// and an uninstall each fail at the backup, before anything changed: the
// administrator's edited configuration file, the program and the record stay
// as they were, and the reason names the file and the error.
TEST_F(FailureStatusTest, BackupThatFailsFailsTheAction) {
  if (!tmpfs_mounts()) GTEST_SKIP() << "tmpfs mounts are not available here";
  self_install();
  ASSERT_EQ(run_split(unattended("-I", "demo-server")).status, 0);
  const std::string conf = product_dir() + "/etc/demo-server.conf";
  std::string edited = read_file(conf);
  const auto at = edited.find("port=8101");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 9, "port=9999");
  ASSERT_TRUE(write_text(conf, edited));
  const std::string backups = root() + "/var/backups/korvaneinstaller";
  ASSERT_EQ(run("/bin/mkdir", {"-p", backups}, RunOptions{}).status, 0);
  const std::string installed = installer_xml();
  // Room for what comes before the backup: the work folder's marker naming
  // the copy and the first record of the run's journal.
  const std::vector<std::pair<std::vector<std::string>, int>> actions{
      {unattended("-G", "demo-server", "-B"), 2},
      {unattended("-G", "demo-server", "-V"), 2},
      {{"-q", "-q", "-U", "-P", "demo-server"}, 2}};
  for (const auto &[args, free_pages] : actions) {
    const RunResult r = run_with_full_disk(backups, args, free_pages);
    const std::string which = args[args.size() - 3];
    EXPECT_EQ(r.status, 1) << which << "\n" << r.out << r.err;
    EXPECT_EQ(failure_lines(r), 1) << which << "\n" << r.err;
    EXPECT_NE(r.err.find("unable to backup " + conf + ": No space left on device"),
              std::string::npos)
        << which << "\n" << r.err;
    EXPECT_EQ(read_file(conf), edited) << which;
    EXPECT_EQ(read_file(product_dir() + "/bin/demo-server"),
              "#!/bin/sh\necho \"Demo Server 1.0.0\"\n")
        << which;
    EXPECT_EQ(installer_xml(), installed) << which;
  }
  // No room even for the work folder's marker: the reason is the disk's, and
  // no folder is left half made.
  const RunResult r = run_with_full_disk(backups, unattended("-G", "demo-server", "-B"), 0);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("could not create work directory " + backups + "/demo-server-1.0.0: No "
                       "space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(conf), edited);
  EXPECT_EQ(installer_xml(), installed);
}

// An upgrade whose old program files cannot all be removed puts the previous
// files back, and with them the administrator's configuration as it was
// backed up, not the package's default in its place.
TEST_F(FailureStatusTest, UpgradeWhoseRemovalFailsKeepsTheEditedConfiguration) {
  if (!read_only_mounts()) GTEST_SKIP() << "read-only bind mounts are not available here";
  self_install();
  ASSERT_EQ(run_split(unattended("-I", "demo-server")).status, 0);
  const std::string conf = product_dir() + "/etc/demo-server.conf";
  std::string edited = read_file(conf);
  const auto at = edited.find("port=8101");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 9, "port=9999");
  ASSERT_TRUE(write_text(conf, edited));
  const std::string installed = installer_xml();

  // The program's folder cannot be changed; the configuration's can.
  const RunResult r =
      run_with_read_only(product_dir() + "/bin", unattended("-G", "demo-server", "-B"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(failure_lines(r), 1) << r.err;
  EXPECT_NE(r.err.find("unable to remove: " + product_dir() + "/bin/demo-server"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(conf), edited);
  EXPECT_EQ(read_file(product_dir() + "/bin/demo-server"),
            "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  EXPECT_EQ(installer_xml(), installed);
}

// The installer's own record is what every later start reads: a self-upgrade
// that cannot write it fails, and the next start (with the folder writable
// again) upgrades once more.
TEST_F(FailureStatusTest, SelfUpgradeWhoseRecordCannotBeWrittenFails) {
  if (!read_only_mounts()) GTEST_SKIP() << "read-only bind mounts are not available here";
  self_install();
  const std::string xml_path = xml_dir() + "/installer.xml";
  // The installer's own version elements come first in the file.
  std::string older = installer_xml();
  const std::string release = "<ver_release>20</ver_release>";
  ASSERT_NE(older.find(release), std::string::npos) << older;
  older.replace(older.find(release), release.size(), "<ver_release>19</ver_release>");
  ASSERT_TRUE(write_text(xml_path, older));

  RunResult r = run_with_read_only(xml_dir(), {"-q", "-q", "-S"}, package_program());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(failure_lines(r), 1) << r.err;
  EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
  EXPECT_EQ(installer_xml(), older);

  r = run_package({});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Korvane Installer/Updater has been upgraded."), std::string::npos) << r.out;
  EXPECT_NE(installer_xml().find(release), std::string::npos);
}

}  // namespace
}  // namespace korvane::e2e
