// A product gives its logs folder to the service user nobody; before the
// upgrade, nobody plants links there. The upgrade must refuse them and leave
// everything outside the install path as it was. A package whose own links
// lead outside it is refused as well.
#include <sys/stat.h>

#include <algorithm>

#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

constexpr uid_t kNobody = 65534;

// One version of the product "svc"; `extra` adds File elements.
void write_package(const std::string &dir, const std::string &version, const std::string &install,
                   const std::string &extra) {
  ASSERT_EQ(run("/bin/mkdir", {"-p", dir + "/bin", dir + "/logs/cache"}, RunOptions{}).status, 0);
  ASSERT_TRUE(write_text(dir + "/bin/svc", "#!/bin/sh\necho svc " + version + "\n"));
  ASSERT_TRUE(write_text(dir + "/logs/app.conf", "[main]\r\nlevel=" + version + "\r\n"));
  ASSERT_TRUE(write_text(dir + "/logs/new.txt", "new in " + version + "\n"));
  const std::string nobody = "<chown>nobody</chown><chgrp>nogroup</chgrp>";
  std::string major, minor, release;
  std::size_t a = version.find('.'), b = version.rfind('.');
  ASSERT_TRUE(write_text(dir + "/package.xml",
      "<?xml version=\"1.0\"?>\n<InstallPackage><product>svc</product>"
      "<ver_major>" + version.substr(0, a) + "</ver_major><ver_minor>" +
      version.substr(a + 1, b - a - 1) + "</ver_minor><ver_release>" + version.substr(b + 1) +
      "</ver_release><DefaultInstallPath>" + install + "</DefaultInstallPath><Files>"
      "<DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>"
      "<DefaultDirPerms>0755</DefaultDirPerms><DefaultFilePerms>0644</DefaultFilePerms>"
      "<File><Name>bin</Name><Type>Dir</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>"
      "<File><Name>bin/svc</Name><chmod>0755</chmod><DefaultInstallPath>$install_path$/bin</DefaultInstallPath></File>"
      "<File><Name>logs</Name><Type>Dir</Type><chmod>0775</chmod>" + nobody +
      "<DefaultInstallPath>$install_path$</DefaultInstallPath></File>"
      "<File><Name>logs/cache</Name><Type>Dir</Type><chmod>0775</chmod>" + nobody +
      "<DefaultInstallPath>$install_path$/logs</DefaultInstallPath></File>"
      "<File><Name>logs/app.conf</Name><Type>Conf</Type>" + nobody +
      "<DefaultInstallPath>$install_path$/logs</DefaultInstallPath></File>" + extra +
      "</Files><DefaultReadme><Text>$install_path$/logs/README.txt</Text></DefaultReadme>"
      "</InstallPackage>\n"));
}

class PlantedLinks : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(chmod(root().c_str(), 0755), 0);
    self_install();
    const std::string work = root() + "/svc-src";
    const std::string tool = out_dir() + "/korvane_make_archive";
    ASSERT_EQ(mkdir(offline_svc().c_str(), 0755), 0);
    write_package(work + "/1.0.0", "1.0.0", install(), "");
    // The new version adds a file nobody may have planted a link for.
    write_package(work + "/1.1.0", "1.1.0", install(),
                  "<File><Name>logs/new.txt</Name><chown>nobody</chown>"
                  "<DefaultInstallPath>$install_path$/logs</DefaultInstallPath></File>");
    for (const char *v : {"1.0.0", "1.1.0"})
      ASSERT_EQ(run(tool, {offline_svc() + "/svc-" + v + ".marc", work + "/" + v}, RunOptions{}).status, 0);
    ASSERT_TRUE(write_text(offline_svc() + "/offline_licenses.xml",
        "<?xml version=\"1.0\"?>\n<LicenseList><License><id>201</id><group_id>0</group_id><ts>0</ts>"
        "<product>svc</product><display_name>Svc</display_name><opsys>MacOSX-ppc</opsys>"
        "<compname></compname><max_release_version>1.0.0</max_release_version>"
        "<max_beta_version>1.1.0</max_beta_version><official_release_version>1.0.0"
        "</official_release_version><install_dep></install_dep><osexts></osexts><files>"
        "<file version=\"1.0.0\">svc-1.0.0.marc</file><file version=\"1.1.0\">svc-1.1.0.marc</file>"
        "</files></License></LicenseList>\n"));
  }
  std::string install() const { return root() + "/opt/svc"; }
  std::string offline_svc() const { return root() + "/offline-svc"; }
  std::vector<std::string> action(const std::string &flag, const std::string &version) const {
    return {"-q", "-q", "-e", "-l", "-r", "-o", "-d", offline_svc(), flag, version, "-P", "svc"};
  }
  // Runs a shell command as nobody, without a new account or any group.
  void as_nobody(const std::string &command) {
    const RunResult r = run("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                             command},
                            RunOptions{});
    ASSERT_EQ(r.status, 0) << command << "\n" << r.out;
  }
};

TEST_F(PlantedLinks, UpgradeRefusesEveryLinkAndLeavesTheVictimsAlone) {
  const std::string victim_dir = root() + "/victim";
  const std::string secret = root() + "/victim-secret";
  const std::string created = root() + "/victim-created";
  ASSERT_EQ(mkdir(victim_dir.c_str(), 0700), 0);
  ASSERT_TRUE(write_text(secret, "password=hunter2\n"));
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);

  const std::string logs = install() + "/logs";
  struct Case {
    const char *what;
    std::string plant;     // run as nobody inside logs/
    std::string refused;   // the path the message names
  } cases[] = {
      {"a folder of the package replaced by a link to a root folder",
       "rm -rf cache && ln -s " + victim_dir + " cache", logs + "/cache"},
      {"a dangling link where the new version adds a file", "ln -s " + created + " new.txt",
       logs + "/new.txt"},
      {"a configuration file replaced by a link to a secret",
       "rm -f app.conf && ln -s " + secret + " app.conf", logs + "/app.conf"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_installed(action("-I", "-V"));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(owner_of(logs), long(kNobody));
    as_nobody("cd " + logs + " && " + c.plant);

    r = run_installed(action("-G", "-B"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("refused link: " + c.refused), std::string::npos) << r.out;

    EXPECT_EQ(owner_of(victim_dir), 0);
    EXPECT_EQ(mode_of(victim_dir), 0700);
    EXPECT_EQ(run("/bin/ls", {"-A", victim_dir}, RunOptions{}).out, "");
    EXPECT_EQ(owner_of(secret), 0);
    EXPECT_EQ(mode_of(secret), 0600);
    EXPECT_EQ(read_file(secret), "password=hunter2\n");
    EXPECT_EQ(mode_of(created), -1);
    // The secret reached no file below the install path.
    EXPECT_EQ(run("/bin/grep", {"-r", "hunter2", install()}, RunOptions{}).status, 1);
    // The rollback left the installed version working.
    EXPECT_EQ(read_file(install() + "/bin/svc"), "#!/bin/sh\necho svc 1.0.0\n");

    // Clean up for the next case: nobody's links go, the product too.
    as_nobody("cd " + logs + " && rm -rf cache new.txt app.conf");
    r = run_installed({"-q", "-q", "-U", "-P", "svc"});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(run("/bin/rm", {"-rf", install()}, RunOptions{}).status, 0);
  }
}

// The readme names a file in nobody's folder that the package does not ship:
// a link planted there is refused, and what it leads to is never shown.
TEST_F(PlantedLinks, ReadmeThatIsALinkIsNotShown) {
  const std::string secret = root() + "/victim-secret";
  ASSERT_TRUE(write_text(secret, "password=hunter2\n"));
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string logs = install() + "/logs";
  RunResult r = run_installed(action("-I", "-V"));
  ASSERT_EQ(r.status, 0) << r.out;
  as_nobody("cd " + logs + " && ln -s " + secret + " README.txt");

  std::vector<std::string> upgrade = action("-G", "-B");
  upgrade.erase(std::find(upgrade.begin(), upgrade.end(), "-r"));  // the readme is shown
  r = run_installed(upgrade);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("refused link: " + logs + "/README.txt"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(install() + "/bin/svc"), "#!/bin/sh\necho svc 1.1.0\n");
  EXPECT_EQ(read_file(secret), "password=hunter2\n");
}

// The package itself holds a link that leads outside it: the folder its
// File list names (nothing of the package's lies there), or the agreement
// (a secret). The install fails with the reason; nothing outside is shown.
TEST_F(PlantedLinks, PackageLinksLeadingOutsideFailTheInstall) {
  const std::string secret = root() + "/victim-secret";
  ASSERT_TRUE(write_text(secret, "password=hunter2\n"));
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string elsewhere = root() + "/victim";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_TRUE(write_text(elsewhere + "/keep", "kept\n"));
  const std::string unpacked = root() + "/var/tmp/korvaneinstaller/svc-1.0.0";
  struct Case {
    const char *what;
    std::string change;  // run in the package folder before it is packed
    std::string message;
  } cases[] = {
      {"the folder bin, a Dir entry, a link to a folder elsewhere",
       "rm -rf bin && ln -s " + elsewhere + " bin", "refused package link: " + unpacked + "/bin/svc"},
      {"the agreement a link to a secret",
       "ln -s " + secret + " eula.txt && sed -i 's#<Files>#<EULA_File>eula.txt</EULA_File><Files>#' package.xml",
       "unable to read EULA: refused package link: " + unpacked + "/eula.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = root() + "/svc-linked";
    ASSERT_EQ(run("/bin/rm", {"-rf", dir}, RunOptions{}).status, 0);
    ASSERT_EQ(run("/bin/cp", {"-a", root() + "/svc-src/1.0.0", dir}, RunOptions{}).status, 0);
    ASSERT_EQ(run("/bin/sh", {"-c", "cd " + dir + " && " + c.change}, RunOptions{}).status, 0);
    ASSERT_EQ(run(out_dir() + "/korvane_make_archive", {offline_svc() + "/svc-1.0.0.marc", dir},
                  RunOptions{})
                  .status,
              0);
    // The copy a failed install keeps would be taken in place of the new one.
    const std::string kept = root() + "/var/lib/korvaneinstaller/archives/svc-1.0.0.marc";
    ASSERT_EQ(run("/bin/rm", {"-f", kept, kept + ".md5"}, RunOptions{}).status, 0);
    std::vector<std::string> args = action("-I", "-V");
    args.erase(std::find(args.begin(), args.end(), "-e"));  // the agreement is read
    const RunResult r = run_installed(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.message << "\n" << r.out;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
    EXPECT_EQ(run("/bin/grep", {"-r", "hunter2", root() + "/var/log"}, RunOptions{}).status, 1);
    EXPECT_EQ(count(installer_xml(), "<product>svc</product>"), 0);
    EXPECT_EQ(mode_of(install() + "/bin/svc"), -1);
    EXPECT_EQ(run("/bin/ls", {"-A", elsewhere}, RunOptions{}).out, "keep\n");
  }
}

}  // namespace
}  // namespace korvane::e2e
