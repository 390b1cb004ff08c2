// The real program installs a package whose package.so references every name
// the installer's headers declare: the module loads with RTLD_NOW inside
// korvaneinstaller and its callback reaches the forwarders and helpers.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "module_report.h"
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

// Builds the offline_licenses.xml text for one license whose single files entry names
// product-1.0.0.marc, the archive the test packs into the site with korvane_make_archive; the
// 1.0.0 versions match the ver_major, ver_minor and ver_release the package.xml declares.
std::string license_list(const std::string &product) {
  return "<?xml version=\"1.0\"?>\n<LicenseList>\n  <License>\n"
         "    <id>301</id><group_id>0</group_id><ts>0</ts>\n"
         "    <product>" + product + "</product><display_name>Exports Demo</display_name>\n"
         "    <opsys>MacOSX-ppc</opsys><compname></compname>\n"
         "    <max_release_version>1.0.0</max_release_version><max_beta_version>1.0.0</max_beta_version>\n"
         "    <official_release_version>1.0.0</official_release_version>\n"
         "    <install_dep></install_dep><osexts></osexts>\n"
         "    <files><file version=\"1.0.0\">" + product + "-1.0.0.marc</file></files>\n"
         "  </License>\n</LicenseList>\n";
}

// The installed program must load the package's module, run its callback and write the report to
// the path in KORVANE_TEST_EXPORTS_OUT, then finish the install with exit status 0.
TEST_F(ProgramTest, PackageModuleBindsToTheProgramByName) {
  self_install();
  const std::string product = "exports-demo";
  const std::string pkg = root() + "/exports-pkg", site = root() + "/exports-offline";
  const std::string dest = root() + "/opt/" + product, report = root() + "/module-report.txt";
  std::filesystem::create_directories(pkg + "/bin");
  std::filesystem::create_directories(site);
  ASSERT_TRUE(write_text(pkg + "/bin/tool", "tool\n"));
  // DefaultInstallPath points inside the test's temporary root, so the expected report and the
  // installed tool are both looked up under dest.
  ASSERT_TRUE(write_text(pkg + "/package.xml",
                         "<?xml version=\"1.0\"?>\n<InstallPackage>\n  <product>" + product +
                             "</product>\n  <ver_major>1</ver_major><ver_minor>0</ver_minor><ver_release>0</ver_release>\n"
                             "  <DefaultInstallPath>" + dest + "</DefaultInstallPath>\n  <Files>\n"
                             "    <DefaultOwner>root</DefaultOwner><DefaultGroup>root</DefaultGroup>\n"
                             "    <File><Name>bin</Name><Type>Dir</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>\n"
                             "    <File><Name>bin/tool</Name><DefaultInstallPath>$install_path$/bin</DefaultInstallPath></File>\n"
                             "  </Files>\n</InstallPackage>\n"));
  // The module under test goes in as package.so and is made executable; the archive packed next
  // carries it along with bin/tool.
  std::filesystem::copy_file(EXPORTS_PACKAGE_MODULE, pkg + "/package.so");
  chmod((pkg + "/package.so").c_str(), 0755);
  // The archive's file name must match the files entry of the license list, or the offline site
  // offers nothing to install.
  const RunResult packed = run(out_dir() + "/korvane_make_archive",
                               {site + "/" + product + "-1.0.0.marc", pkg}, RunOptions{});
  ASSERT_EQ(packed.status, 0) << packed.out;
  ASSERT_TRUE(write_text(site + "/offline_licenses.xml", license_list(product)));

  RunOptions o = options();
  // The report path is added only to this run's environment, so the module learns where to write
  // without touching the test process's own environment.
  o.env.push_back("KORVANE_TEST_EXPORTS_OUT=" + report);
  const RunResult r = run(installed_program(),
                          {"-q", "-q", "-e", "-l", "-r", "-o", "-d", site, "-I", "-V", "-P", product}, o);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(report),
            expected_module_report(dest));
  EXPECT_EQ(read_file(dest + "/bin/tool"), "tool\n");
  // Exactly one product element shows installer.xml records the install once, not twice and not
  // missing.
  EXPECT_EQ(count(installer_xml(), "<product>" + product + "</product>"), 1);
}

}  // namespace
}  // namespace korvane::e2e
