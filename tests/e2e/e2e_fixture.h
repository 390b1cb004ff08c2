// A folder of the test's own with the demo products, the installer's own
// package (paths inside the folder) and KORVANE_ROOT pointing at it.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/program_run.h"
#include "tests/fixtures/servers.h"

namespace korvane::e2e {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The copy of the build's package, and the installed program.
  std::string package_program() const { return root() + "/installer/korvaneinstaller_console"; }
  std::string installed_program() const {
    return root() + "/opt/korvaneinstaller/korvaneinstaller_console";
  }
  std::string root() const { return dir_.path(); }
  std::string offline() const { return root() + "/offline"; }
  std::string installer_xml() const { return read_file(root() + "/etc/korvane/installer.xml"); }

  RunOptions options(const std::string &input = "") const;
  RunResult run_package(const std::vector<std::string> &args, const std::string &input = "");
  RunResult run_installed(const std::vector<std::string> &args, const std::string &input = "");
  // Options for a run as the user nobody whose PATH finds only a pkexec of
  // the test's own, a shell script with the body given.
  RunOptions as_nobody_with_pkexec(const std::string &script_body);
  // Whether this machine lets a test mount a small tmpfs (a full disk made
  // to order) in a mount namespace of its own.
  bool tmpfs_mounts() const;
  // Self-installation without questions; asserts that it worked.
  void self_install();
  // demo-agent 0.9.0 in the offline folder made anew (and no copy of the old
  // one kept): one program file, the default install path given, and, if
  // named, one more file in the archive that package.xml does not declare.
  void remake_agent_archive(const std::string &default_path, const std::string &extra_file = "");
  // The unattended offline form for one product.
  std::vector<std::string> unattended(const std::string &action, const std::string &product,
                                      const std::string &version_option = "-V") const;

 private:
  test::TempDir dir_;
};

}  // namespace korvane::e2e
