/*
 * Builds each end-to-end test's folder and runs the console program against it. SetUp skips unless
 * the process runs as root, then fills root() with make_demo.sh. options gives every run its
 * standard input, KORVANE_ROOT and working directory; run_package and run_installed reuse it for
 * the copied package and the installed program. Tests that use run_installed first call
 * self_install, which runs the package unattended with -S and checks that installer.xml then names
 * the Installer product once.
 */
#include "tests/e2e/e2e_fixture.h"

#include <sys/stat.h>

#include <cerrno>

namespace korvane::e2e {

void ProgramTest::SetUp() {
  // The program works as root (owners, modes); it would ask for rights.
  if (geteuid() != 0) GTEST_SKIP() << "the end-to-end tests run as root";
  // make_demo.sh gets the parent of out_dir() as the build to copy from and root() as the folder
  // to fill. A failing script is a fatal failure in SetUp, so the test body does not run.
  const std::string build = out_dir() + "/..";
  const RunResult made = run("/bin/bash", {source_dir() + "/scripts/make_demo.sh", build, root()},
                             RunOptions{});
  ASSERT_EQ(made.status, 0) << made.out;
}

// Every run gets the same three settings. Callers change fields on the returned copy, as
// as_nobody_with_pkexec and the end-of-input cases do.
RunOptions ProgramTest::options(const std::string &input) const {
  RunOptions o;
  o.input = input;
  o.env = {"KORVANE_ROOT=" + root()};
  o.cwd = root();
  return o;
}

RunOptions ProgramTest::as_nobody_with_pkexec(const std::string &script_body) {
  // nobody must reach the installed program through the test's folder.
  EXPECT_EQ(chmod(root().c_str(), 0755), 0);
  const std::string tools = root() + "/tools";
  // EEXIST lets a second call in one test reuse the tools folder; the pkexec script is written
  // anew each time.
  EXPECT_TRUE(mkdir(tools.c_str(), 0755) == 0 || errno == EEXIST);
  EXPECT_TRUE(write_text(tools + "/pkexec", "#!/bin/sh\n" + script_body));
  EXPECT_EQ(chmod((tools + "/pkexec").c_str(), 0755), 0);
  RunOptions o = options();
  o.as_user = 65534;
  o.cwd = "/";
  // This entry is added after the KORVANE_ROOT entry from options(). Only the tools folder is on
  // this PATH, so a pkexec looked up by name is the script written above.
  o.env.push_back("PATH=" + tools);
  return o;
}

RunResult ProgramTest::run_package(const std::vector<std::string> &args, const std::string &input) {
  return run(package_program(), args, options(input));
}

RunResult ProgramTest::run_installed(const std::vector<std::string> &args,
                                     const std::string &input) {
  return run(installed_program(), args, options(input));
}

void ProgramTest::self_install() {
  // An ASSERT failing here returns from self_install only; the calling test goes on and fails at
  // its own later checks.
  const RunResult r = run_package({"-q", "-q", "-l", "-S"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(count(installer_xml(), "<product>Installer</product>"), 1) << installer_xml();
}

void ProgramTest::remake_agent_archive(const std::string &default_path, const std::string &extra_file) {
  const std::string pkg = root() + "/agent-package";
  // The package folder is removed and rebuilt, so a file from an earlier call, such as a former
  // extra_file, cannot get into the new archive.
  ASSERT_EQ(run("/bin/rm", {"-rf", pkg}, RunOptions{}).status, 0);
  ASSERT_EQ(run("/bin/mkdir", {"-p", pkg + "/bin"}, RunOptions{}).status, 0);
  ASSERT_TRUE(write_text(pkg + "/bin/demo-agent", "#!/bin/sh\n"));
  if (!extra_file.empty()) ASSERT_TRUE(write_text(pkg + "/" + extra_file, "x"));
  // package.xml declares only bin/demo-agent, mode 0755, under $install_path$/bin. An extra_file
  // is written beside it but left out of Files.
  ASSERT_TRUE(write_text(pkg + "/package.xml",
                         "<InstallPackage><product>demo-agent</product><ver_major>0</ver_major>"
                         "<ver_minor>9</ver_minor><ver_release>0</ver_release>"
                         "<DefaultInstallPath>" + default_path + "</DefaultInstallPath>"
                         "<Files><DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>"
                         "<File><Name>bin/demo-agent</Name><Type>Exec</Type><chmod>0755</chmod>"
                         "<DefaultInstallPath>$install_path$/bin</DefaultInstallPath></File>"
                         "</Files></InstallPackage>"));
  ASSERT_EQ(run(out_dir() + "/korvane_make_archive", {offline() + "/demo-agent-0.9.0.marc", pkg},
                RunOptions{})
                .status,
            0);
  // A copy the archive folder kept of the one before would be taken instead.
  const std::string kept = root() + "/var/lib/korvaneinstaller/archives/demo-agent-0.9.0.marc";
  // With -f the removal succeeds even when no copy was kept; the .md5 beside the copy is removed
  // too.
  ASSERT_EQ(run("/bin/rm", {"-f", kept, kept + ".md5"}, RunOptions{}).status, 0);
}

// For action -I and product demo-server the result is -q -q -e -l -r -o -d <root>/offline -I -V -P
// demo-server. An empty version_option leaves the version option out.
std::vector<std::string> ProgramTest::unattended(const std::string &action,
                                                 const std::string &product,
                                                 const std::string &version_option) const {
  std::vector<std::string> args{"-q", "-q", "-e", "-l", "-r", "-o", "-d", offline(), action};
  if (!version_option.empty()) args.push_back(version_option);
  args.push_back("-P");
  args.push_back(product);
  return args;
}

bool ProgramTest::tmpfs_mounts() const {
  // unshare -m gives the trial mount on root() a private mount namespace of its own shell. "sh"
  // fills $0, so root() arrives as $1. Any failure, from a missing unshare to a refused mount,
  // reads as false.
  const RunResult probe = run("/usr/bin/unshare",
                              {"-m", "--propagation", "private", "/bin/sh", "-c",
                               "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", root()},
                              RunOptions{});
  return probe.status == 0;
}

}  // namespace korvane::e2e
