// Failed runs that meet a file they cannot change: what their rollback puts
// back (every file they removed or replaced, with its content, mode and
// owner), what it leaves alone (a file it never removed, one the
// administrator had deleted), and what a later run takes from the backups
// they kept.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "tests/e2e/held_run.h"
#include "tests/e2e/immutable_file.h"

namespace korvane::e2e {
namespace {

class RollbackRestoresTest : public HeldRunTest {
 protected:
  std::string installed() const { return root() + "/opt/demo-server"; }
  std::string program() const { return installed() + "/bin/demo-server"; }

  // demo-server at `version` in place of the demo's archive: four
  // configuration files and a data file of `data_mb` MB beside the program
  // and the readme.
  void several_files(const std::string &version, int data_mb) {
    const std::string dir = root() + "/several-" + version;
    ASSERT_EQ(run("/bin/mkdir", {"-p", dir + "/bin", dir + "/etc", dir + "/share"}, {}).status, 0);
    ASSERT_TRUE(write_text(dir + "/bin/demo-server",
                           "#!/bin/sh\necho \"Demo Server " + version + "\"\n"));
    std::string files;
    for (const std::string name : {"demo-server", "extra-1", "extra-2", "extra-3"}) {
      ASSERT_TRUE(write_text(dir + "/etc/" + name + ".conf",
                             "[main]\r\nname=" + name + "\r\nport=8101\r\nfrom=" + version + "\r\n"));
      files += "<File><Name>etc/" + name +
               ".conf</Name><Type>Conf</Type><chmod>0640</chmod>"
               "<DefaultInstallPath>$install_path$/etc</DefaultInstallPath></File>\n";
    }
    std::string data;
    for (int i = 0; data.size() < std::size_t(data_mb) << 20; ++i)
      data += "block " + std::to_string(i) + " of " + version + "\n";
    ASSERT_TRUE(write_text(dir + "/share/data.bin", data));
    ASSERT_TRUE(write_text(dir + "/README.txt", "Demo Server " + version + "\n"));
    std::istringstream v(version);
    std::string major, minor, release;
    std::getline(v, major, '.');
    std::getline(v, minor, '.');
    std::getline(v, release, '.');
    ASSERT_TRUE(write_text(dir + "/package.xml", R"(<?xml version="1.0"?>
<InstallPackage>
  <product>demo-server</product>
  <ver_major>)" + major + "</ver_major><ver_minor>" + minor + "</ver_minor><ver_release>" +
                                                    release + R"(</ver_release>
  <DefaultInstallPath>)" + installed() + R"(</DefaultInstallPath>
  <Files>
    <DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>
    <DefaultDirPerms>0755</DefaultDirPerms><DefaultFilePerms>0644</DefaultFilePerms>
    <File><Name>bin</Name><Type>Dir</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>
    <File><Name>bin/demo-server</Name><Type>Exec</Type><chmod>0755</chmod><DefaultInstallPath>$install_path$/bin</DefaultInstallPath></File>
)" + files + R"(
    <File><Name>share/data.bin</Name><Type>Data</Type><DefaultInstallPath>$install_path$/share</DefaultInstallPath></File>
    <File><Name>README.txt</Name><Type>Doc</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>
  </Files>
</InstallPackage>
)"));
    const RunResult made = run(out_dir() + "/korvane_make_archive",
                               {offline() + "/demo-server-" + version + ".marc", dir}, {});
    ASSERT_EQ(made.status, 0) << made.out;
  }

  // Each path below `dir` with its mode, owner, size and a digest of its
  // content, one line each: what a rollback must give back.
  static std::string tree(const std::string &dir) {
    std::string out;
    for (const std::string &path : listing(dir)) {
      struct stat st {};
      lstat(path.c_str(), &st);
      char line[64];
      std::snprintf(line, sizeof line, " %04o %ld %lld ", int(st.st_mode & 07777), long(st.st_uid),
                    static_cast<long long>(st.st_size));
      out += path + line +
             (S_ISREG(st.st_mode) ? std::to_string(std::hash<std::string>{}(read_file(path))) : "") +
             "\n";
    }
    return out;
  }

  void edit(const std::string &path, const std::string &from, const std::string &to) {
    std::string text = read_file(path);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    ASSERT_TRUE(write_text(path, text));
  }

  bool recorded_at(const std::string &minor) {
    const std::string xml = installer_xml();
    return count(xml, "<product>demo-server</product>") == 1 &&
           xml.find("<VersionMinor>" + minor + "</VersionMinor>") != std::string::npos;
  }
};

// With the program immutable, the uninstall, the upgrade and the reinstall
// each fail at removing it. Their rollback skips it and puts back every
// other file with its content, mode and owner (an edited configuration file,
// one given to another user, one made private, the data file, the readme),
// leaves out the configuration file the administrator had deleted, and the
// product stays recorded as it was.
TEST_F(RollbackRestoresTest, AFailedRunPutsBackWhatItRemovedAndSkipsWhatItNeverRemoved) {
  self_install();
  several_files("1.0.0", 4);
  several_files("1.1.0", 5);
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  ASSERT_NE(read_file(installed() + "/etc/extra-1.conf").find("from=1.0.0"), std::string::npos);
  edit(installed() + "/etc/demo-server.conf", "port=8101", "port=9999");
  ASSERT_EQ(chown((installed() + "/etc/extra-1.conf").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((installed() + "/etc/extra-2.conf").c_str(), 0600), 0);
  ASSERT_EQ(unlink((installed() + "/etc/extra-3.conf").c_str()), 0);
  const std::string before = tree(installed());
  ASSERT_NE(before.find(installed() + "/share/data.bin 0644 0 4194"), std::string::npos) << before;

  const struct {
    const char *what;
    std::vector<std::string> args;
  } cases[] = {
      {"uninstall", {"-q", "-q", "-U", "-P", "demo-server"}},
      {"upgrade", unattended("-G", "demo-server", "-B")},
      {"reinstall", unattended("-G", "demo-server", "-V")},
  };
  for (const auto &c : cases) {
    RunResult r;
    {
      const Immutable pinned(program());
      if (!pinned.ok()) GTEST_SKIP() << "chattr +i is not available here";
      r = run_installed(c.args);
    }
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    // The cause, and that nothing is left to mend but it.
    EXPECT_NE(r.out.find("unable to remove: " + program() + ": Operation not permitted; the " +
                         "product in " + installed() + " is unchanged"),
              std::string::npos)
        << c.what << r.out;
    EXPECT_EQ(r.out.find("could not put back"), std::string::npos) << c.what << r.out;
    EXPECT_EQ(tree(installed()), before) << c.what << "\n" << r.out;
    EXPECT_TRUE(recorded_at("0")) << c.what << "\n" << installer_xml();
  }
}

// An upgrade held after it removed the old files, and the configuration's
// folder made immutable then: the new file cannot be copied there, and the
// rollback cannot put the edited one back either. It puts back the rest,
// names that file and says how to repair the product; the backup stays the
// truth, so the next upgrade merges the edit from it.
TEST_F(RollbackRestoresTest, WhatARollbackCannotPutBackIsNamedAndItsBackupStaysTheTruth) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit(config(), "port=8101", "port=9999");
  const std::string readme = read_file(installed() + "/README.txt");
  module_in_new_version("InstallPackage: installing files");
  const std::string output = root() + "/output";
  RunOptions o = held_options();
  o.env.push_back("KORVANE_TEST_RESUME=" + resume_file());
  Started held(start_held(unattended("-G", "demo-server", "-B"), o, output));
  ASSERT_TRUE(exists(stopped()));
  ASSERT_FALSE(exists(config())) << "held before the old files were removed";
  const std::optional<int> status = resume_while_immutable(held, installed() + "/etc");
  if (!status) GTEST_SKIP() << "chattr +i is not available here";
  const std::string out = read_file(output);
  EXPECT_EQ(*status, 1) << out;
  EXPECT_NE(out.find("unable to copy " + tmp_path()), std::string::npos) << out;
  EXPECT_NE(out.find(" to " + config() + ": Operation not permitted; the rollback could not put "
                     "back: " + config() + " (the product in " + installed() +
                     " is incomplete: reinstall it once the cause is mended)"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_file(program()), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  EXPECT_EQ(read_file(installed() + "/README.txt"), readme);
  EXPECT_FALSE(exists(config()));
  EXPECT_TRUE(recorded_at("0"));

  const RunResult r = run(installed_program(), unattended("-G", "demo-server", "-B"),
                          held_options());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(read_file(config()).find("port=9999"), std::string::npos) << read_file(config());
  EXPECT_EQ(mode_of(config()), 0640);
  EXPECT_TRUE(recorded_at("1"));
}

// An install whose path cannot be created (below a file, or a name longer
// than a folder's name may be) changed nothing: its rollback has nothing to
// put back and says nothing, and no work folder stays.
TEST_F(RollbackRestoresTest, AnInstallThatNeverWroteAFileHasNothingToRollBack) {
  self_install();
  ASSERT_TRUE(write_text(root() + "/plain-file", "a file\n"));
  for (const std::string &path :
       {root() + "/plain-file/demo-server", root() + "/opt/" + std::string(300, 'd')}) {
    const RunResult r =
        run_installed({"-q", "-e", "-r", "-o", "-d", offline(), "-I", "-V", "-P", "demo-server",
                       "--install-path=" + path});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("unable to create installation path : " + path), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("unable to remove"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not put back"), std::string::npos) << r.out;
    EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
    EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
  }
  EXPECT_EQ(read_file(root() + "/plain-file"), "a file\n");
}

// An upgrade killed after its backups, before it removed anything: the
// administrator then deletes the configuration file. The next upgrade does
// not bring it back from the killed run's backup with the old edits.
TEST_F(RollbackRestoresTest, AConfigurationFileDeletedAfterAKilledUpgradeStaysDeleted) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit(config(), "port=8101", "port=9999");
  module_in_new_version("InstallPackage: uninstalling old program files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_NE(read_file(backups() + "/demo-server-1.0.0/configs/demo-server.conf").find("port=9999"),
            std::string::npos)
      << "killed before the backup";
  ASSERT_TRUE(exists(program())) << "killed after the old files were removed";
  ASSERT_EQ(unlink(config().c_str()), 0);

  const RunResult r = run(installed_program(), unattended("-G", "demo-server", "-B"),
                          held_options());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string now = read_file(config());
  EXPECT_EQ(now.find("port=9999"), std::string::npos) << now;
  EXPECT_NE(now.find("port=8101"), std::string::npos) << now;
  EXPECT_TRUE(recorded_at("1"));
}

// A folder of another program's (or an older version's) takes the first
// name; an upgrade killed after it removed the old files keeps its backups in
// the next name. Once the administrator removes the first folder, the
// upgrade run again still finds the second one: it merges the edit from
// there and only then lets the folder go.
TEST_F(RollbackRestoresTest, AKeptUpgradeFolderIsFoundPastAGapInTheNames) {
  self_install();
  ASSERT_EQ(run_installed(unattended("-I", "demo-server")).status, 0);
  edit(config(), "port=8101", "port=9999");
  const std::string first = backups() + "/demo-server-1.0.0";
  ASSERT_EQ(run("/bin/mkdir", {"-p", first}, {}).status, 0);
  ASSERT_TRUE(write_text(first + "/state", "not ours\n"));
  module_in_new_version("InstallPackage: installing files");
  Started held(start_held_upgrade());
  ASSERT_GT(held.pid(), 0);
  held.kill_and_reap();
  ASSERT_FALSE(exists(config())) << "killed before the old files were removed";
  ASSERT_TRUE(exists(first + "-1/configs/demo-server.conf"));
  ASSERT_EQ(run("/bin/rm", {"-rf", first}, {}).status, 0);

  const RunResult r = run(installed_program(), unattended("-G", "demo-server", "-B"),
                          held_options());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string merged = read_file(config());
  EXPECT_NE(merged.find("port=9999"), std::string::npos) << merged;
  EXPECT_TRUE(recorded_at("1"));
  EXPECT_EQ(listing(backups()), std::set<std::string>{backups()});
}

}  // namespace
}  // namespace korvane::e2e
