// Install paths are absolute: a relative one, typed, given on the command
// line or found in a record, is refused before anything is written. A new
// install's path also holds nothing that installer.xml or the screen cannot
// carry. "." and ".." are resolved before anything is written.
#include <regex>

#include "tests/e2e/held_run.h"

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

// Whether a parser other than ours reads the file as XML 1.0.
bool xmllint_reads(const std::string &path) {
  return run("/usr/bin/xmllint", {"--noout", path}, RunOptions{}).status == 0;
}

// A path holding a character that installer.xml cannot hold or that the
// screen shows as '?' is refused as one that is not UTF-8 is, each named for
// what it holds.
TEST_F(ProgramTest, InstallPathWithCharactersItCannotBeRecordedWithIsRefused) {
  self_install();
  const std::string xml = installer_xml();
  struct Case {
    const char *held, *shown, *fault;
  } cases[] = {
      {"p\x1b[2J\x01q", "p?[2J?q", "holds a control character"},
      {"p\x7fq", "p?q", "holds a control character"},                         // DEL
      {"p\xc2\x9b" "2Jq", "p?2Jq", "holds a control character"},              // C1 (CSI)
      {"p\xd8\x9cq", "p?q", "holds a direction or separator mark"},           // U+061C
      {"p\xe2\x80\xaeq", "p?q", "holds a direction or separator mark"},       // U+202E
      {"p\xe2\x80\xa8q", "p?q", "holds a direction or separator mark"},       // U+2028
      {"p\xe2\x80\x8bq", "p?q", "holds an invisible format character"},      // U+200B
      {"p\xef\xbb\xbfq", "p?q", "holds an invisible format character"},      // U+FEFF
      {"p\xe1\xa0\x8eq", "p?q", "holds an invisible format character"},      // U+180E
      {"p\xc2\xadq", "p?q", "holds an invisible format character"},          // U+00AD
      {"p\xf3\xa0\x80\x81q", "p?q", "holds an invisible format character"},  // U+E0001
      {"p\xef\xbf\xbfq", "p?q", "holds a non-character"},                     // U+FFFF
      {"p\xef\xbf\xbeq", "p?q", "holds a non-character"},                     // U+FFFE
      {"p\xef\xb7\x90q", "p?q", "holds a non-character"},                     // U+FDD0
      {"p\xf4\x8f\xbf\xbfq", "p?q", "holds a non-character"},                 // U+10FFFF
      {"p\xe9\x1bq", "p??q", "is not valid UTF-8"},                           // a stray byte first
  };
  for (const auto &c : cases) {
    const std::string path = root() + "/opt/" + c.held;
    const RunResult r = run_installed({"-q", "-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V", "-P",
                                       "demo-server", "--install-path=" + path});
    EXPECT_EQ(r.status, 1) << c.shown << "\n" << r.out;
    const std::string refused = "install path '" + root() + "/opt/" + c.shown + "' " + c.fault;
    EXPECT_NE(r.out.find(refused), std::string::npos) << refused << "\n" << r.out;
    EXPECT_EQ(r.out.find(c.held), std::string::npos) << c.shown;
    EXPECT_EQ(mode_of(path), -1) << c.shown;
    EXPECT_EQ(installer_xml(), xml) << c.shown;
  }
  // What XML 1.0 and the screen take stays allowed.
  const std::string fine = root() + "/opt/caf\xc3\xa9 \xf0\x9f\x98\x80";
  const RunResult r = run_installed({"-q", "-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V", "-P",
                                     "demo-server", "--install-path=" + fine});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mode_of(fine + "/bin/demo-server"), 0755);
  EXPECT_TRUE(xmllint_reads(root() + "/etc/korvane/installer.xml")) << installer_xml();
}

// A refused path is refused from each place a new install's path comes
// from: the command line, the console's prompt, and a package's default taken
// with -l or with Enter at the prompt; the message shows what the screen
// cannot as '?'. Before, a path with control characters was installed and
// recorded raw from each.
TEST_F(ProgramTest, RefusedInstallPathIsRefusedFromEverySource) {
  self_install();
  const std::string xml = installer_xml();
  struct Path {
    std::string path, refused;
  } paths[] = {
      {root() + "/opt/caf\xe9", "install path '" + root() + "/opt/caf?' is not valid UTF-8"},
      {root() + "/opt/p\x1b[2J\x01q", "install path '" + root() + "/opt/p?[2J?q' holds a control character"},
      {root() + "/opt/p\xe2\x80\x8bq", "install path '" + root() + "/opt/p?q' holds an invisible format character"},
  };
  for (const auto &p : paths) {
    // demo-agent 0.9.0 with that path as its default.
    remake_agent_archive(p.path);
    struct Case {
      const char *what;
      std::vector<std::string> args;
      std::string input;
      int status;  // the console goes back to the table, and the user quits
    } cases[] = {
        {"command line",
         {"-q", "-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V", "-P", "demo-server",
          "--install-path=" + p.path},
         "", 1},
        {"typed", {}, "\no\n" + offline() + "\nn\n101\ni\n1.0.0\n" + p.path + "\n\nq\n", 0},
        {"package default with -l", unattended("-I", "demo-agent"), "", 1},
        {"package default with Enter", {}, "\no\n" + offline() + "\nn\n103\ni\n0.9.0\n\n\nq\n", 0},
    };
    for (const auto &c : cases) {
      const RunResult r = run_installed(c.args, c.input);
      EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
      EXPECT_NE(r.out.find(p.refused), std::string::npos) << c.what << "\n" << r.out;
      EXPECT_EQ(r.out.find(p.path), std::string::npos) << c.what << "\n" << r.out;
      EXPECT_EQ(r.out.find("Installation Complete"), std::string::npos) << c.what << "\n" << r.out;
      EXPECT_EQ(r.out.find("package successfully installed"), std::string::npos) << c.what;
      EXPECT_EQ(mode_of(p.path), -1) << c.what;
      EXPECT_EQ(installer_xml(), xml) << c.what;
      EXPECT_TRUE(xmllint_reads(root() + "/etc/korvane/installer.xml")) << c.what;
    }
  }
}

// What an older version installed at a path that a new install may not have
// (the path moved there and recorded as that version wrote it) is upgraded,
// reinstalled and uninstalled there, and other products are installed beside
// it. installer.xml keeps the record as it was written, the new entries
// beside it in XML 1.0, and once the record goes the file is XML again.
TEST_F(ProgramTest, RecordedPathANewInstallMayNotHaveIsStillUpgradedAndUninstalled) {
  self_install();
  const std::string installed = root() + "/opt/demo-server";
  for (const char *held : {"caf\xe9", "p\x1b[2J\x01q", "p\xef\xbf\xbfq"}) {
    ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0) << held;
    const std::string path = root() + "/opt/" + held;
    ASSERT_EQ(rename(installed.c_str(), path.c_str()), 0);
    std::string xml = installer_xml();
    const std::string recorded = "<InstallPath>" + installed + "</InstallPath>";
    const auto at = xml.find(recorded);
    ASSERT_NE(at, std::string::npos) << xml;
    xml.replace(at, recorded.size(), "<InstallPath>" + path + "</InstallPath>");
    ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml", xml));

    // Another product's record is written beside it.
    EXPECT_EQ(run_installed(unattended("-I", "demo-reports")).status, 0) << held;
    // The upgrade to the beta, then the same version again.
    for (const char *what : {"upgrade", "reinstall"}) {
      const RunResult r = run_installed(unattended("-G", "demo-server", "-B"));
      EXPECT_EQ(r.status, 0) << held << " " << what << "\n" << r.out;
      EXPECT_EQ(read_file(path + "/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.1.0\"\n")
          << what;
      EXPECT_EQ(count(installer_xml(), "<InstallPath>" + path + "</InstallPath>"), 1) << what;
    }
    EXPECT_EQ(count(installer_xml(), "<type>reinstall</type>"), 1) << installer_xml();
    const RunResult r = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
    EXPECT_EQ(r.status, 0) << held << "\n" << r.out;
    EXPECT_EQ(mode_of(path + "/bin/demo-server"), -1);
    EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
    EXPECT_EQ(mode_of(installed), -1);
    EXPECT_EQ(count(installer_xml(), "<product>demo-reports</product>"), 1);
    EXPECT_TRUE(xmllint_reads(root() + "/etc/korvane/installer.xml")) << installer_xml();
    EXPECT_EQ(run_installed({"-q", "-q", "-U", "-P", "demo-reports"}).status, 0) << held;
  }
}

// A path written with "." or "..", from each source of a new install's path
// or recorded so by an earlier version, is written and compared in one form:
// a failed upgrade's rollback reads its journal back and puts the edited
// configuration back, the next upgrade merges the edit, and the uninstall
// removes every file. Before, the rollback refused its own journal and the
// edit was lost.
TEST_F(ProgramTest, InstallPathWithDotsIsResolvedOnceAndEveryRunReadsItsOwnJournal) {
  self_install();
  const std::string installed = root() + "/opt/demo-server";
  const std::string recorded = "<InstallPath>" + installed + "</InstallPath>";
  const std::string config = installed + "/etc/demo-server.conf";
  const std::string program = installed + "/bin/demo-server";
  const struct {
    std::string path;
    bool earlier;  // recorded so by an earlier version
  } cases[] = {
      {root() + "/opt/./demo-server", false}, {root() + "/opt/x/../demo-server", false},
      {root() + "//opt//demo-server/.", false}, {root() + "/opt/./demo-server", true},
      {root() + "/opt/x/../demo-server", true},
  };
  for (const auto &c : cases) {
    const std::string what = c.path + (c.earlier ? " as an earlier version recorded it" : "");
    if (c.earlier) {
      ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0) << what;
      const std::string xml = installer_xml();
      ASSERT_EQ(count(xml, recorded), 1) << xml;
      ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml",
                             std::regex_replace(xml, std::regex(recorded),
                                                "<InstallPath>" + c.path + "</InstallPath>")));
    } else {
      const RunResult r = run_installed({"-q", "-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V",
                                         "-P", "demo-server", "--install-path=" + c.path});
      ASSERT_EQ(r.status, 0) << what << "\n" << r.out;
      EXPECT_EQ(count(installer_xml(), recorded), 1) << what << "\n" << installer_xml();
    }
    EXPECT_EQ(mode_of(root() + "/opt/x"), -1) << what;
    ASSERT_TRUE(write_text(config, read_file(config) + "mine=1\r\n"));
    RunResult r;
    {
      const Immutable pinned(program);
      if (!pinned.ok()) GTEST_SKIP() << "chattr +i is not available here";
      r = run_installed(unattended("-G", "demo-server", "-B"));
    }
    EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
    EXPECT_NE(r.out.find("the product in " + installed + " is unchanged"), std::string::npos)
        << what << "\n" << r.out;
    EXPECT_NE(read_file(config).find("mine=1"), std::string::npos) << what;
    EXPECT_EQ(read_file(program), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n") << what;

    r = run_installed(unattended("-G", "demo-server", "-B"));
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    EXPECT_NE(read_file(config).find("mine=1"), std::string::npos) << what;
    EXPECT_EQ(read_file(program), "#!/bin/sh\necho \"Demo Server 1.1.0\"\n") << what;
    r = run_installed({"-q", "-q", "-U", "-P", "demo-server"});
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    EXPECT_EQ(mode_of(program), -1) << what;
    EXPECT_EQ(mode_of(config), -1) << what;
    EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0) << what;
    EXPECT_EQ(listing(root() + "/var/backups/korvaneinstaller").size(), 1u) << what;
  }

  // Typed at the console's prompt, and a package's own default taken with -l.
  remake_agent_archive(root() + "/opt/./demo-agent/");
  RunResult r = run_installed({}, "\no\n" + offline() + "\nn\n101\ni\n1.0.0\n" + root() +
                                      "/opt/x/../demo-server\n\nq\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(installer_xml(), recorded), 1) << installer_xml();
  r = run_installed(unattended("-I", "demo-agent"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(installer_xml(), "<InstallPath>" + root() + "/opt/demo-agent</InstallPath>"), 1)
      << installer_xml();
  EXPECT_EQ(mode_of(root() + "/opt/demo-agent/bin/demo-agent"), 0755);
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
