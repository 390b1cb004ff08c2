// Install paths are absolute: a relative one, typed, given on the command
// line or found in a record, is refused before anything is written.
#include <regex>

#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

const char *const kRefused = "install path 'relinstall' is not absolute";

TEST_F(ProgramTest, RelativeInstallPathIsRefusedBeforeAnythingIsWritten) {
  self_install();
  const std::string archives = root() + "/var/lib/korvaneinstaller/archives";

  // Given on the command line (without -l, which would take the default).
  RunResult r = run_installed({"-q", "-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V", "-P",
                               "demo-server", "--install-path=relinstall"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(kRefused), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(archives + "/demo-server-1.0.0.marc"), -1) << "archive fetched";
  // (the name that an install keeps)
  ASSERT_EQ(run_installed(unattended("-I", "demo-agent")).status, 0);
  EXPECT_NE(mode_of(archives + "/demo-agent-0.9.0.marc"), -1);

  // Typed at the console's prompt; the user then quits.
  r = run_installed({}, "\no\n" + offline() + "\nn\n101\ni\n1.0.0\nrelinstall\n\nq\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(kRefused), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("package successfully installed"), std::string::npos) << r.out;

  EXPECT_EQ(mode_of(root() + "/relinstall"), -1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
}

// A path that is not UTF-8 would be written raw into installer.xml, which
// XML tools then refuse; the message shows its stray byte as '?'.
TEST_F(ProgramTest, InstallPathThatIsNotUtf8IsRefused) {
  self_install();
  const std::string path = root() + "/opt/caf\xe9";
  const std::string refused = "install path '" + root() + "/opt/caf?' is not valid UTF-8";
  const std::string xml = installer_xml();
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    int status;  // the typed one goes back to the table, and the user quits
  } cases[] = {
      {"command line",
       {"-q", "-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V", "-P", "demo-server",
        "--install-path=" + path},
       "", 1},
      {"typed", {}, "\no\n" + offline() + "\nn\n101\ni\n1.0.0\n" + path + "\n\nq\n", 0},
  };
  for (const auto &c : cases) {
    const RunResult r = run_installed(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(refused), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("\xe9"), std::string::npos) << c.what;
    EXPECT_EQ(r.out.find("package successfully installed"), std::string::npos) << c.what;
    EXPECT_EQ(mode_of(path), -1) << c.what;
    EXPECT_EQ(installer_xml(), xml) << c.what;
  }
}

// What an older version installed at a path that is not UTF-8 (the path
// moved there and recorded as that version wrote it) is upgraded, reinstalled
// and uninstalled there: only a new install's path must be UTF-8.
TEST_F(ProgramTest, RecordedPathThatIsNotUtf8IsStillUpgradedAndUninstalled) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const std::string installed = root() + "/opt/demo-server";
  const std::string path = root() + "/opt/caf\xe9";
  ASSERT_EQ(rename(installed.c_str(), path.c_str()), 0);
  std::string xml = installer_xml();
  const std::string recorded = "<InstallPath>" + installed + "</InstallPath>";
  const auto at = xml.find(recorded);
  ASSERT_NE(at, std::string::npos) << xml;
  xml.replace(at, recorded.size(), "<InstallPath>" + path + "</InstallPath>");
  ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml", xml));

  // The upgrade to the beta, then the same version again.
  for (const char *what : {"upgrade", "reinstall"}) {
    const RunResult r = run_installed(unattended("-G", "demo-server", "-B"));
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    EXPECT_EQ(read_file(path + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.1.0\"\n")
        << what;
    EXPECT_EQ(count(installer_xml(), "<InstallPath>" + path + "</InstallPath>"), 1) << what;
  }
  const RunResult r = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mode_of(path + "/bin/demo-server"), -1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
  EXPECT_EQ(mode_of(installed), -1);
}

TEST_F(ProgramTest, RecordWithRelativeInstallPathIsNotActedOnFromAnotherFolder) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const std::string real = root() + "/opt/demo-server/bin/demo-server";
  ASSERT_NE(mode_of(real), -1);
  // The record as an older run wrote it from a relative answer, and a
  // folder elsewhere whose relinstall/ holds files of the same names.
  const std::string xml_path = root() + "/etc/korvane/installer.xml";
  const std::string relative = std::regex_replace(
      installer_xml(), std::regex("<InstallPath>" + root() + "/opt/demo-server</InstallPath>"),
      "<InstallPath>relinstall</InstallPath>");
  ASSERT_NE(relative, installer_xml());
  ASSERT_TRUE(write_text(xml_path, relative));
  const std::string elsewhere = root() + "/elsewhere";
  ASSERT_EQ(run("/bin/mkdir", {"-p", elsewhere + "/relinstall/bin"}, RunOptions{}).status, 0);
  ASSERT_TRUE(write_text(elsewhere + "/relinstall/bin/demo-server", "someone else's\n"));

  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"-q", "-q", "-U", "-P", "demo-server"}},
      {unattended("-G", "demo-server", "-B")},
  };
  for (const auto &c : cases) {
    RunOptions o = options();
    o.cwd = elsewhere;
    const RunResult r = run(installed_program(), c.args, o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(kRefused), std::string::npos) << r.out;
    EXPECT_EQ(read_file(elsewhere + "/relinstall/bin/demo-server"), "someone else's\n");
    EXPECT_NE(mode_of(real), -1);
    EXPECT_EQ(installer_xml(), relative);
  }
}

}  // namespace
}  // namespace korvane::e2e
