// The start-up checks and self-installation, with the real program.
#include <sys/stat.h>

#include <regex>

#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

// installer.xml with the installer's own elements set as given; the rest
// (paths, records) as self-installation wrote them.
std::string with_installer(std::string xml, const std::string &arch, const std::string &version) {
  std::smatch m;
  int parts[3] = {0, 0, 0};
  std::sscanf(version.c_str(), "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
  const char *names[3] = {"ver_major", "ver_minor", "ver_release"};
  for (int i = 0; i < 3; ++i) {
    const std::regex element(std::string("<") + names[i] + ">[0-9]*</" + names[i] + ">");
    xml = std::regex_replace(xml, element,
                             std::string("<") + names[i] + ">" + std::to_string(parts[i]) + "</" +
                                 names[i] + ">",
                             std::regex_constants::format_first_only);
  }
  return std::regex_replace(xml, std::regex("<Arch>[^<]*</Arch>"), "<Arch>" + arch + "</Arch>");
}

TEST_F(ProgramTest, SelfInstallationThenTheProductActionOnTheNextRun) {
  // The first run installs the installer and ends; the action waits.
  RunResult r = run_package(unattended("-I", "demo-agent"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/demo-agent"), -1);
  EXPECT_EQ(mode_of(root() + "/etc/korvane/installer.xml"), 0600);
  EXPECT_EQ(mode_of(installed_program()), 0755);
  EXPECT_EQ(mode_of(root() + "/opt/korvaneinstaller/setuptty.so"), 0755);
  EXPECT_EQ(mode_of(root() + "/var/lib/korvaneinstaller/archives/korvaneinstaller-MacOSX-ppc-1.0.20.marc.md5"),
            0644);
  r = run_installed(unattended("-I", "demo-agent"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(mode_of(root() + "/opt/demo-agent/bin/demo-agent"), -1);
  // --install-self-only now finds it installed.
  r = run_installed({"-q", "-q", "-S"});
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST_F(ProgramTest, WithoutPackageOrInstallerXml) {
  // A program copy with no package.xml beside it, started from a folder
  // that has none either.
  const std::string lone = root() + "/lone";
  ASSERT_EQ(run("/bin/sh", {"-c", "mkdir -p " + lone + " && cp -P " + root() + "/installer/korvaneinstaller " +
                              root() + "/installer/korvaneinstaller_console " + root() +
                              "/installer/setuptty.so " + lone},
                RunOptions{})
                .status,
            0);
  RunOptions o = options();
  o.cwd = lone;
  const RunResult r = run(lone + "/korvaneinstaller_console", {"-q"}, o);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("unable to install installer: unable to locate package.xml file to install,"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(mode_of(root() + "/etc/korvane/installer.xml"), -1);
}

TEST_F(ProgramTest, WithoutItsModule) {
  const std::string bare = root() + "/bare";
  ASSERT_EQ(run("/bin/sh", {"-c", "mkdir -p " + bare + " && cp " + root() + "/installer/korvaneinstaller " + bare},
                RunOptions{})
                .status,
            0);
  RunOptions o = options();
  o.cwd = bare;
  const RunResult r = run(bare + "/korvaneinstaller", {}, o);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Unable to load user interface module\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(root() + "/etc/korvane/installer.xml"), -1);
}

TEST_F(ProgramTest, RecordedInstallerVersionsAndPlatforms) {
  self_install();
  const std::string xml_path = root() + "/etc/korvane/installer.xml";
  const std::string installed = installer_xml();
  struct Case {
    const char *arch;
    const char *version;
    int status;
    const char *shown;
  } cases[] = {
      {"ppc", "1.1.0", 1, "is newerThan the version of the installer you are trying to run (1.0.20)"},
      {"ppc", "2.0.0", 1, "installer failed to initialize: The version of the installer you currently have installed (2.0.0)"},
      {"i386", "1.0.20", 1, "installer failed to initialize: arch mismatch (i386 != ppc)"},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(write_text(xml_path, with_installer(installed, c.arch, c.version)));
    const RunResult r = run_installed({});
    EXPECT_EQ(r.status, c.status) << c.version << "\n" << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
}

TEST_F(ProgramTest, SelfUpgradeKeepsEveryRecordAndHappensOnce) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const std::string xml_path = root() + "/etc/korvane/installer.xml";
  // An older installer recorded on another platform: the upgrade does not
  // look at the platform (only equal versions do).
  std::string recorded = with_installer(installer_xml(), "i386", "1.0.19");
  recorded = std::regex_replace(recorded, std::regex("<OSType>[^<]*</OSType>"), "<OSType>Linux</OSType>");
  ASSERT_TRUE(write_text(xml_path, recorded));
  // The package beside this program ships installer.xml; it must not
  // replace the one in use.
  RunResult r = run_package({});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Korvane Installer/Updater has been upgraded."), std::string::npos) << r.out;
  std::string xml = installer_xml();
  EXPECT_EQ(count(xml, "<product>demo-server</product>"), 1) << xml;
  EXPECT_EQ(count(xml, "<product>Installer</product>"), 1) << xml;
  EXPECT_NE(xml.find("<ver_release>20</ver_release>"), std::string::npos) << xml;
  // The installer's record got one history entry (its type says reinstall:
  // the record was at the package's version already).
  EXPECT_EQ(count(xml, "<Entry>"), 1) << xml;
  EXPECT_EQ(mode_of(xml_path), 0600);
  // The platform is now this build's, so the next start works as it is.
  EXPECT_NE(xml.find("<OSType>MacOSX</OSType>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Arch>ppc</Arch>"), std::string::npos) << xml;

  // With the version now equal, the next start does not upgrade again.
  r = run_installed({"-q", "-q", "-S"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(count(installer_xml(), "<Entry>"), 1);
}

TEST_F(ProgramTest, SelfUpgradeAddsMissingInstallerElements) {
  self_install();
  const std::string xml_path = root() + "/etc/korvane/installer.xml";
  std::string old = with_installer(installer_xml(), "ppc", "0.9.99");
  old = std::regex_replace(old, std::regex("[ \t]*<ArchivePath>[^<]*</ArchivePath>\n"), "");
  old = std::regex_replace(old, std::regex("[ \t]*<ver_minor>[^<]*</ver_minor>\n"), "");
  ASSERT_TRUE(write_text(xml_path, old));
  const RunResult r = run_package({"-q", "-q"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string xml = installer_xml();
  EXPECT_NE(xml.find("<ArchivePath>" + root() + "/var/backups/korvaneinstaller</ArchivePath>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(count(xml, "<ver_minor>0</ver_minor>"), 1) << xml;
}

TEST_F(ProgramTest, BeginPrompt) {
  self_install();
  const std::string prompt = root() + "/begin.txt";
  ASSERT_TRUE(write_text(prompt, "Start now?"));
  RunResult r = run_installed({"-b", prompt}, "n\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Start now?"), std::string::npos);
  EXPECT_EQ(r.out.find("Welcome"), std::string::npos) << r.out;
  r = run_installed({"-b", prompt}, "y\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Welcome"), std::string::npos) << r.out;
  r = run_installed({"-b", root() + "/missing.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("BeginPrompt File does not exist"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvane::e2e
