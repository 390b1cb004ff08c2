// A self-installation killed before it recorded the installer: the next run
// does it again, and only the record makes the installer count as installed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <set>
#include <thread>

#include <pugixml.hpp>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

constexpr const char *kArchiveName = "korvaneinstaller-MacOSX-ppc-1.0.20.marc";
constexpr const char *kStrace = "/usr/bin/strace";

class SelfInstallRecovery : public ProgramTest {
 protected:
  std::string radiv() const { return root() + "/var/lib/korvaneinstaller/archives"; }
  std::string archive() const { return radiv() + "/" + kArchiveName; }
  std::vector<std::string> self_only() const { return {"-q", "-q", "-l", "-S"}; }

  // Runs the package's -S under strace, which kills it at its nth fsync;
  // the run's status.
  int killed_at_fsync(int nth) {
    std::vector<std::string> traced = {"-f", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                       "inject=fsync:signal=KILL:when=" + std::to_string(nth),
                                       package_program()};
    for (const std::string &arg : self_only()) traced.push_back(arg);
    return run(kStrace, traced, options()).status;
  }

  // How many Package records of the product "Installer" installer.xml holds.
  int installer_records() {
    pugi::xml_document doc;
    const std::string xml = installer_xml();
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    return int(doc.select_nodes("/Installer/Package[product='Installer']").size());
  }

  // Whether the uninstall archive is being written: a file of its name (or
  // one that starts with it) that holds bytes, and no MD5 file yet.
  bool archive_being_written() {
    if (exists(archive() + ".md5")) return false;
    for (const std::string &path : listing(radiv())) {
      if (path.compare(0, archive().size(), archive()) != 0) continue;
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    }
    return false;
  }

  // The record once, the archive whole with its MD5 file, nothing else in
  // the archive folder, and the next -S finds the installer installed.
  void expect_installed_once() {
    EXPECT_EQ(installer_records(), 1) << installer_xml();
    EXPECT_EQ(listing(radiv()), (std::set<std::string>{radiv(), archive(), archive() + ".md5"}));
    const RunResult sum = run("/usr/bin/md5sum", {archive()}, RunOptions{});
    ASSERT_EQ(sum.status, 0) << sum.out;
    std::string recorded = read_file(archive() + ".md5").substr(0, 32);
    for (char &c : recorded) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(recorded, sum.out.substr(0, 32));
    // The archive writer made the same archive of the package folder.
    const std::string reference = root() + "/reference.marc";
    const RunResult made =
        run(out_dir() + "/korvane_make_archive", {reference, root() + "/installer"}, {});
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(read_file(archive()), read_file(reference)) << "the archive is not whole";
    const RunResult again = run_package(self_only());
    EXPECT_EQ(again.status, 2) << again.out;
    EXPECT_EQ(installer_records(), 1);
  }
};

// Killed while it writes its uninstall archive (its longest step): the files
// and installer.xml are in place, the record is not. The next -S installs
// again, and says so; the part of an archive goes.
TEST_F(SelfInstallRecovery, KilledWhileWritingItsUninstallArchive) {
  Started first(start(package_program(), self_only(), options()));
  bool caught = false;
  for (int i = 0; i < 20000 && !caught; ++i) {
    caught = archive_being_written();
    if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(caught) << "the uninstall archive was never seen being written";
  ASSERT_EQ(first.kill_and_reap(), 128 + SIGKILL);
  ASSERT_NE(mode_of(root() + "/etc/korvane/installer.xml"), -1);
  ASSERT_EQ(installer_records(), 0) << "killed after the record was written";
  ASSERT_FALSE(exists(archive() + ".md5"));

  // The installed copy has no package beside it to install from: it says
  // what happened and what to do, and changes nothing.
  const std::string xml = installer_xml();
  const RunResult installed = run_installed({"-q", "-l", "-S"});
  EXPECT_EQ(installed.status, 1) << installed.out;
  EXPECT_NE(installed.out.find("unable to install installer: unable to locate package.xml file to "
                               "install,\r\nand the self-installation that an earlier run began "
                               "did not finish: run the program in the installer's package again "
                               "to complete it"),
            std::string::npos)
      << installed.out;
  EXPECT_EQ(installer_xml(), xml);

  const RunResult r = run_package({"-l", "-S"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Korvane Installer/Updater has been installed."), std::string::npos)
      << r.out;
  expect_installed_once();
}

// Killed as it writes the record (strace kills it at the first fsync, that
// of installer.xml's new copy), with the archive and its MD5 file whole.
TEST_F(SelfInstallRecovery, KilledAsItRecordsTheInstaller) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  ASSERT_EQ(killed_at_fsync(1), 128 + SIGKILL);
  ASSERT_TRUE(exists(archive() + ".md5")) << "killed before the archive was made";
  ASSERT_EQ(installer_records(), 0) << "killed after the record was written";

  const RunResult r = run_package(self_only());
  EXPECT_EQ(r.status, 0) << r.out;
  expect_installed_once();
}

// A self-upgrade killed between its two writes of installer.xml (strace
// kills it at the third fsync: the first write's file and folder are
// synced). The version elements, which tell the start-up that the upgrade
// is done, come last: the next run upgrades again, and the record and the
// version agree.
TEST_F(SelfInstallRecovery, ASelfUpgradeKilledBeforeItsVersionIsDoneAgain) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  self_install();
  std::string older = installer_xml();
  for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<ver_release>20</ver_release>", "<ver_release>19</ver_release>"},
           {"<VersionRelease>20</VersionRelease>", "<VersionRelease>19</VersionRelease>"},
           {"-1.0.20.marc</RadivName>", "-1.0.19.marc</RadivName>"}}) {
    const auto at = older.find(from);
    ASSERT_NE(at, std::string::npos) << from << "\n" << older;
    older.replace(at, from.size(), to);
  }
  ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml", older));
  ASSERT_EQ(killed_at_fsync(3), 128 + SIGKILL);
  ASSERT_NE(installer_xml(), older) << "killed before its first write of installer.xml";

  const RunResult r = run_package(self_only());
  EXPECT_EQ(r.status, 0) << "not upgraded again\n" << r.out;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(installer_xml().c_str()));
  EXPECT_STREQ(doc.select_node("/Installer/ver_release").node().child_value(), "20");
  const pugi::xml_node record = doc.select_node("/Installer/Package[product='Installer']").node();
  EXPECT_STREQ(record.child("VersionRelease").child_value(), "20");
  EXPECT_STREQ(record.child("RadivName").child_value(), kArchiveName);
  EXPECT_EQ(installer_records(), 1);
  EXPECT_EQ(run_package(self_only()).status, 2);
}

}  // namespace
}  // namespace korvane::e2e
