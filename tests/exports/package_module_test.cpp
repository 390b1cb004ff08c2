// A package whose package.so references every name the installer's headers
// declare is installed by the package engine: the module loads with RTLD_NOW
// and its callback reaches the forwarders and helpers by name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fake_ui.h"
#include "module_report.h"
#include "i_globals.h"
#include "installer_package.h"
#include "package_fixture.h"

namespace fs = std::filesystem;

TEST(PackageModuleExports, InstalledPackageModuleCallsByName) {
  TempRoot root;
  FakeUi ui;
  i_global()->skip_readme = 1;
  const std::string pkg = root / "pkg", dest = root / "opt/demo", tmp = root / "tmp";
  const std::string work = root / "work", report = root / "report.txt";
  mkdir(tmp.c_str(), 0700);
  write_file(pkg + "/bin/tool", "tool", 0755);
  write_file(pkg + "/package.xml",
             package_xml("<product>demo</product><ver_major>1</ver_major><Files><DefaultOwner>" +
                         current_user() + "</DefaultOwner>" +
                         file_element("bin", "$install_path$", "<Type>Dir</Type>") +
                         file_element("bin/tool", "$install_path$/bin") + "</Files>"));
  fs::copy_file(EXPORTS_PACKAGE_MODULE, pkg + "/package.so");
  chmod((pkg + "/package.so").c_str(), 0755);
  setenv("KORVANE_TEST_EXPORTS_OUT", report.c_str(), 1);

  char err[256] = "";
  ASSERT_EQ(i_install_package(pkg.c_str(), nullptr, tmp.c_str(), work.c_str(), dest.c_str(), 0,
                              nullptr, 0, err, sizeof err),
            1)
      << err;
  unsetenv("KORVANE_TEST_EXPORTS_OUT");
  EXPECT_EQ(read_text(report),
            expected_module_report(dest));
  EXPECT_EQ(read_text(dest + "/bin/tool"), "tool");
}
