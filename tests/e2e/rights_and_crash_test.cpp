// Without administrator rights, and killed in the middle of an upgrade.
#include <signal.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "mxml.h"
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

std::set<std::string> listing(const std::string &root) {
  const RunResult r = run("/usr/bin/find", {root}, RunOptions{});
  std::set<std::string> out;
  std::string line;
  for (char c : r.out) {
    if (c == '\n') {
      out.insert(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

TEST_F(ProgramTest, UnprivilegedWithNoWayToElevate) {
  self_install();
  ASSERT_EQ(chmod(root().c_str(), 0755), 0);
  const std::set<std::string> before = listing(root());
  const std::string xml = installer_xml();
  RunOptions o = options();
  o.as_user = 65534;  // nobody
  o.cwd = "/";
  // Neither sudo nor pkexec can be found.
  o.env.push_back("PATH=" + root() + "/no-tools");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, unattended("-I", "demo-agent")}) {
    const RunResult r = run(installed_program(), args, o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("This installer must run as root, and pkexec is not available"),
              std::string::npos)
        << r.out;
  }
  EXPECT_EQ(listing(root()), before);
  EXPECT_EQ(installer_xml(), xml);
}

TEST_F(ProgramTest, ElevationStartsTheSameProgramAndEndsWithItsStatus) {
  self_install();
  // A pkexec of the test's own: records its arguments, answers 7.
  const RunOptions o = as_nobody_with_pkexec("for a in \"$@\"; do echo \"[$a]\"; done\nexit 7\n");
  const RunResult r = run(installed_program(), {"-q", "--product=a b", "-I"}, o);
  EXPECT_EQ(r.status, 7) << r.out;
  // By argv vector, under the name it was started by (the console link).
  EXPECT_EQ(r.out, "[" + installed_program() + "]\n[-q]\n[--product=a b]\n[-I]\n");
}

// A password on the command line never reaches the copy's argv, which every
// user can read and sudo logs. The stand-in sudo records its argv and
// environment; the first call starts the real program as the copy, which
// (still unprivileged here) asks for rights again with the password it took
// over, and the second call answers 7.
TEST_F(ProgramTest, ElevationHandsThePasswordOverOutsideArgv) {
  self_install();
  ASSERT_EQ(chmod(root().c_str(), 0755), 0);
  const std::string tools = root() + "/tools";
  const std::string records = root() + "/records";
  ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(records.c_str(), 0755), 0);
  ASSERT_EQ(chmod(records.c_str(), 0777), 0);
  // Only shell built-ins and full paths: PATH holds the stand-in alone. A
  // record it cannot write ends it, or the copies would start each other.
  ASSERT_TRUE(write_text(tools + "/sudo",
                         "#!/bin/sh\n"
                         "n=0\n"
                         "for f in " + records + "/*.argv; do [ -e \"$f\" ] && n=$((n+1)); done\n"
                         "out=" + records + "/call$n\n"
                         "for a in \"$@\"; do echo \"[$a]\"; done >$out.argv || exit 9\n"
                         "/usr/bin/env >$out.env || exit 9\n"
                         "[ $n -ge 1 ] && exit 7\n"
                         "while [ \"$1\" != -- ]; do shift; done\n"
                         "shift\n"
                         "exec \"$@\"\n"));
  ASSERT_EQ(chmod((tools + "/sudo").c_str(), 0755), 0);
  RunOptions o = options();
  o.as_user = 65534;
  o.cwd = "/";
  o.terminal = true;
  o.env.push_back("PATH=" + tools);
  const std::string secret = "s3cret pass";
  const RunResult r = run(installed_program(), {"-q", "-p", secret, "--product=a b", "-I"}, o);
  EXPECT_EQ(r.status, 7) << r.out;
  EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
  const std::string argv = "[--preserve-env=KORVANE_HANDED_PASSWORD]\n[--]\n[" +
                           installed_program() + "]\n[-q]\n[--product=a b]\n[-I]\n";
  for (const std::string call : {"/call0", "/call1"}) {
    EXPECT_EQ(read_file(records + call + ".argv"), argv) << call;
    // The copy that the first call started had the password in its globals:
    // it handed it over again.
    EXPECT_EQ(count(read_file(records + call + ".env"), "KORVANE_HANDED_PASSWORD=" + secret + "\n"),
              1)
        << call;
  }
}

TEST_F(ProgramTest, NoPasswordThroughPkexec) {
  self_install();
  const RunOptions o = as_nobody_with_pkexec("echo started\nexit 7\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--password=s3cret", "-I"}, {"-qps3cret"}, {"-p", ""}}) {
    const RunResult r = run(installed_program(), args, o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("A password given on the command line cannot be passed on through "
                         "pkexec without showing it to other users.\r\nPlease run the installer "
                         "as root, or at a terminal.\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("started"), std::string::npos) << r.out;
  }
}

// installer.xml parses and holds exactly one record of the product.
void expect_sound_database(const std::string &xml, const std::string &when) {
  char err[256] = "";
  MXML_NODE *doc = MXML_parse(xml.c_str(), int32_t(xml.size()), err, sizeof err);
  EXPECT_NE(doc, nullptr) << when << ": " << err << "\n" << xml;
  if (doc) MXML_free_node(doc, err, sizeof err);
  EXPECT_EQ(count(xml, "<product>demo-server</product>"), 1) << when << "\n" << xml;
}

TEST_F(ProgramTest, KilledDuringAnUnattendedUpgrade) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  const auto upgrade = unattended("-G", "demo-server", "-B");
  const auto downgrade_record = [&] {
    // Back to 1.0.0 by uninstalling and installing again, so each round
    // upgrades anew.
    ASSERT_EQ(run_installed({"-q", "-q", "-U", "-P", "demo-server"}).status, 0);
    ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  };
  for (int delay_ms : {2, 15, 40, 80, 150, 300}) {
    const pid_t pid = start(installed_program(), upgrade, options());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGKILL);
    reap(pid);
    const std::string when = "killed after " + std::to_string(delay_ms) + " ms";
    expect_sound_database(installer_xml(), when);
    // The same command again completes.
    const RunResult again = run_installed(upgrade);
    EXPECT_EQ(again.status, 0) << when << "\n" << again.out;
    expect_sound_database(installer_xml(), when + ", then run again");
    EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"),
              "#!/bin/sh\necho \"Demo Server 1.1.0\"\n")
        << when;
    downgrade_record();
  }
}

}  // namespace
}  // namespace korvane::e2e
