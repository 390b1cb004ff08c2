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
