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

  // Runs the package's -S under strace, which kills it at its nth call of
  // `call`; the run's status.
  int killed_at(const std::string &call, int nth) {
    std::vector<std::string> traced = {
        "-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
        "inject=" + call + ":signal=KILL:when=" + std::to_string(nth), package_program()};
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

// Killed as it writes the record (strace kills it at the third fsync, that
// of installer.xml's new copy, after the two of its working folder), with
// the archive and its MD5 file whole.
TEST_F(SelfInstallRecovery, KilledAsItRecordsTheInstaller) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  ASSERT_EQ(killed_at("fsync", 3), 128 + SIGKILL);
  ASSERT_TRUE(exists(archive() + ".md5")) << "killed before the archive was made";
  ASSERT_EQ(installer_records(), 0) << "killed after the record was written";

  const RunResult r = run_package(self_only());
  EXPECT_EQ(r.status, 0) << r.out;
  expect_installed_once();
}

// Killed before its modules were in place (strace kills it as it puts the
// third file in place, setuptty.so), then before installer.xml was: the
// installed copy says that the self-installation did not finish, not that
// it cannot load a user interface or that nothing is installed, and the
// killed runs leave one working folder between them, which the next -S
// removes as it completes the installation.
TEST_F(SelfInstallRecovery, AfterAKillTheInstalledCopySaysTheSelfInstallationDidNotFinish) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const std::string work = root() + "/var/tmp/korvaneinstaller-self";
  // The working folders of self-installations in /var/tmp.
  const auto self_folders = [this] {
    std::set<std::string> out;
    const std::string prefix = root() + "/var/tmp/korvaneinstaller-self";
    for (const std::string &path : listing(root() + "/var/tmp"))
      if (path.compare(0, prefix.size(), prefix) == 0 &&
          path.find('/', prefix.size()) == std::string::npos)
        out.insert(path);
    return out;
  };
  const std::string unfinished = "the self-installation that an earlier run began did not "
                                 "finish: run the program in the installer's package again to "
                                 "complete it";
  const struct {
    int renameat;
    std::string said;
  } cases[] = {
      {3, "T" + unfinished.substr(1)},
      {5, "korvaneinstaller: unable to install installer: unable to locate package.xml file to "
          "install, and " + unfinished},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(killed_at("renameat", c.renameat), 128 + SIGKILL) << c.renameat;
    ASSERT_TRUE(exists(installed_program())) << c.renameat;
    ASSERT_FALSE(exists(root() + "/etc/korvane/installer.xml")) << c.renameat;
    EXPECT_EQ(exists(root() + "/opt/korvaneinstaller/setuptty.so"), c.renameat > 3);
    EXPECT_EQ(self_folders(), std::set<std::string>{work}) << c.renameat;
    EXPECT_TRUE(exists(work + "/.korvaneinstaller-work")) << c.renameat;
    const RunResult installed = run_installed({"-q", "-l", "-S"});
    EXPECT_EQ(installed.status, 1) << installed.out;
    EXPECT_NE(installed.out.find(c.said), std::string::npos) << installed.out;
    EXPECT_EQ(installed.out.find("Unable to load"), std::string::npos) << installed.out;
    EXPECT_EQ(installed.out.find("doesn't appear"), std::string::npos) << installed.out;
  }
  const RunResult r = run_package(self_only());
  EXPECT_EQ(r.status, 0) << r.out;
  expect_installed_once();
  EXPECT_EQ(self_folders(), std::set<std::string>{});
}

// A self-upgrade killed between its two writes of installer.xml (strace
// kills it at the fifth fsync: its working folder's two and the first
// write's file and folder are synced). The version elements, which tell the
// start-up that the upgrade is done, come last: the next run upgrades again,
// and the record and the version agree.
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
  ASSERT_EQ(killed_at("fsync", 5), 128 + SIGKILL);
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
