// Combined and archive-level package operations, from an offline directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "i_globals.h"
#include "installer/operations/operations_internal.h"
#include "installer_combined.h"
#include "offline_site.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh site and fake UI; err is the buffer every operation under test writes its
// reason into.
class Operations : public ::testing::Test {
 protected:
  OfflineSite site;
  FakeUi ui;
  char err[256] = "";

  // Product 7 with two releases whose shipped app.conf differ only by "c=3", so an upgrade can
  // show which lines were merged.
  Product gw() {
    Product p;
    p.id = 7;
    p.product = "gw";
    p.display = "Gateway";
    p.deps = {"base"};
    p.releases = {{{1, 0, 0}, false, "", "a=1\nb=2\n"}, {{1, 1, 0}, false, "", "a=1\nb=2\nc=3\n"}};
    return p;
  }

  // Rows are fetched again on each call, so install_state follows the current installer.xml. A
  // missing product passes index -1.
  int install(const std::string &product, const Version &v, int force = 0) {
    Rows rows;
    site.fetch(rows);
    const char *dir = i_global()->offline_dir;
    return i_combined_install_package(0, nullptr, nullptr, dir, rows.rows, rows.index(product),
                                      v[0], v[1], v[2], force, err, sizeof err);
  }
  int upgrade(const std::string &product, const Version &v) {
    Rows rows;
    site.fetch(rows);
    return i_combined_upgrade_package(0, nullptr, nullptr, i_global()->offline_dir, rows.rows,
                                      rows.index(product), v[0], v[1], v[2], err, sizeof err);
  }
  int uninstall(const std::string &product) {
    Rows rows;
    site.fetch(rows);
    return i_combined_uninstall_package(0, nullptr, nullptr, i_global()->offline_dir, rows.rows,
                                        rows.index(product), err, sizeof err);
  }
  // A not-installed product reads as {-1,-1,-1}, so one comparison covers both the state and the
  // version.
  Version installed(const std::string &product) {
    Rows rows;
    site.fetch(rows);
    const auto &r = rows.at(product);
    if (r.install_state == 0) return {-1, -1, -1};
    return {r.installed_version[0], r.installed_version[1], r.installed_version[2]};
  }
  std::string conf(const std::string &product) {
    return read_text(site.install_dir(product) + "/etc/app.conf");
  }
  // Sorted names put "x" before "x.md5", matching radiv_files().
  Names pair(const std::string &archive) { return {archive, archive + ".md5"}; }
};

TEST_F(Operations, InstallUpgradeReinstallUninstallLeaveTheRecordsAndPairs) {
  site.add(gw());
  ASSERT_EQ(install("gw", {1, 0, 0}), 1) << err;
  EXPECT_EQ(installed("gw"), (Version{1, 0, 0}));
  EXPECT_EQ(read_text(site.install_dir("gw") + "/bin/tool"), "tool 1.0.0");
  // The first status has percent 0 and the last has 100. Verification reports 5, installing
  // reports 40, and the bar closes exactly once.
  EXPECT_EQ(ui.statuses.front(), (std::pair<std::string, int>{"Preparing to install package", 0}));
  EXPECT_EQ(ui.percents("Verifying we have the necessary files"), (std::vector<int>{5}));
  EXPECT_EQ(ui.percents("Installing package"), (std::vector<int>{40}));
  EXPECT_EQ(ui.statuses.back(), (std::pair<std::string, int>{"Installation Complete", 100}));
  EXPECT_EQ(ui.status_closes, 1);
  std::string xml = site.xml();
  EXPECT_NE(xml.find("<display_name>Gateway</display_name>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<install_dep>base</install_dep>"), std::string::npos);
  EXPECT_NE(xml.find("<RadivName>gw-1.0.0.marc</RadivName>"), std::string::npos);
  // After a fresh install only the installed version's archive and sum stay kept, and the
  // temporary and backup directories end empty.
  EXPECT_EQ(site.radiv_files(), pair("gw-1.0.0.marc"));
  EXPECT_EQ(site.tmp_entries(), Names{});
  EXPECT_EQ(site.entries(site.backups()), Names{});

  // The user's edit of a configuration file survives the upgrade.
  write_file(site.install_dir("gw") + "/etc/app.conf", "a=1\nb=mine\n");
  ASSERT_EQ(upgrade("gw", {1, 1, 0}), 1) << err;
  EXPECT_EQ(installed("gw"), (Version{1, 1, 0}));
  EXPECT_EQ(read_text(site.install_dir("gw") + "/bin/tool"), "tool 1.1.0");
  // The merge keeps the user's "b=mine" and still adds the new release's "c=3".
  EXPECT_NE(conf("gw").find("b=mine"), std::string::npos) << conf("gw");
  EXPECT_NE(conf("gw").find("c=3"), std::string::npos) << conf("gw");
  EXPECT_EQ(ui.percents("Upgrading package license"), (std::vector<int>{40}));
  EXPECT_EQ(ui.statuses.back(), (std::pair<std::string, int>{"Package upgraded", 100}));
  xml = site.xml();
  // The upgrade adds a History element and replaces the kept pair with the 1.1.0 one.
  EXPECT_NE(xml.find("<History>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<RadivName>gw-1.1.0.marc</RadivName>"), std::string::npos);
  EXPECT_EQ(site.radiv_files(), pair("gw-1.1.0.marc"));
  EXPECT_EQ(site.tmp_entries(), Names{});
  EXPECT_EQ(site.entries(site.backups()), Names{});

  // Reinstall: the kept pair is fetched again only when the user says so.
  // A marker after the 32 digits of the kept sum file tells which copy is used.
  const std::string sum = site.radiv() + "/gw-1.1.0.marc.md5";
  // If the pair is fetched again, the sum file is rewritten without the marker and no longer
  // equals kept.
  const std::string kept = read_text(sum) + "kept";
  struct Case {
    int quiet;
    std::deque<int> answers;
    size_t questions;
    bool refetched;
  } cases[] = {{0, {0}, 1, false}, {0, {1}, 1, true}, {1, {1}, 0, false}};
  for (const auto &c : cases) {
    write_file(sum, kept);
    i_global()->quiet = c.quiet;
    ui.questions.clear();
    ui.yesno_answers = c.answers;
    ASSERT_EQ(upgrade("gw", {1, 1, 0}), 1) << err;
    EXPECT_EQ(ui.questions.size(), c.questions) << c.quiet;
    if (c.questions) {
      EXPECT_EQ(ui.questions[0], "Would you like to re-fetch the installation packages for this reinstall?");
    }
    EXPECT_EQ(read_text(sum) != kept, c.refetched);
    EXPECT_EQ(site.radiv_files(), pair("gw-1.1.0.marc"));
    EXPECT_NE(conf("gw").find("b=mine"), std::string::npos);
  }
  // Restores the default so the uninstall below runs as before.
  i_global()->quiet = 0;

  ASSERT_EQ(uninstall("gw"), 1) << err;
  // Uninstalling removes the record, the installed tool, the product's entry in installer.xml and
  // its kept pair.
  EXPECT_EQ(installed("gw"), (Version{-1, -1, -1}));
  EXPECT_FALSE(exists(site.install_dir("gw") + "/bin/tool"));
  EXPECT_EQ(ui.percents("Uninstalling package"), (std::vector<int>{30}));
  EXPECT_EQ(ui.statuses.back(), (std::pair<std::string, int>{"Package Uninstalled", 100}));
  EXPECT_EQ(site.xml().find("<product>gw</product>"), std::string::npos);
  EXPECT_EQ(site.radiv_files(), Names{});
  EXPECT_EQ(site.tmp_entries(), Names{});
}

TEST_F(Operations, FailedPackageStepsLeaveWhatTheNextAttemptClears) {
  Product p = gw();
  // Versions 2.0.0 and 3.0.0 carry a file with a nonexistent owner, so their package step fails.
  p.releases.push_back({{2, 0, 0}, false, "", "", true});
  p.releases.push_back({{3, 0, 0}, false, "", "", true});
  site.add(p);

  // A failed install: nothing recorded or installed, the pair kept, the
  // extraction directory gone.
  ASSERT_EQ(install("gw", {3, 0, 0}), 0);
  // The failure reason is reported and the status bar is still closed once.
  EXPECT_NE(std::string(err), "");
  EXPECT_EQ(installed("gw"), (Version{-1, -1, -1}));
  EXPECT_FALSE(exists(site.install_dir("gw") + "/bin/tool"));
  EXPECT_EQ(site.radiv_files(), pair("gw-3.0.0.marc"));
  EXPECT_EQ(site.tmp_entries(), Names{});
  EXPECT_EQ(ui.status_closes, 1);

  ASSERT_EQ(install("gw", {1, 0, 0}), 1) << err;
  write_file(site.install_dir("gw") + "/etc/app.conf", "a=1\nb=mine\n");
  // A failed upgrade: the old version is back in place, both pairs and both
  // extraction directories and the work directory stay.
  ASSERT_EQ(upgrade("gw", {2, 0, 0}), 0);
  // After the failed upgrade, version 1.0.0, its tool and the user's edited config are all in
  // place.
  EXPECT_EQ(installed("gw"), (Version{1, 0, 0}));
  EXPECT_EQ(read_text(site.install_dir("gw") + "/bin/tool"), "tool 1.0.0");
  EXPECT_EQ(conf("gw"), "a=1\nb=mine\n");
  EXPECT_EQ(site.radiv_files(), (Names{"gw-1.0.0.marc", "gw-1.0.0.marc.md5", "gw-2.0.0.marc",
                                       "gw-2.0.0.marc.md5", "gw-3.0.0.marc", "gw-3.0.0.marc.md5"}));
  // Both extraction folders stay, and the backup directory holds one entry.
  EXPECT_EQ(site.tmp_entries(), (Names{"gw-1.0.0", "gw-2.0.0"}));
  EXPECT_EQ(site.entries(site.backups()).size(), 1u);

  // The next attempt clears the extraction directories before unpacking.
  write_file(site.tmp() + "/gw-2.0.0/stale", "x");
  write_file(site.tmp() + "/gw-1.0.0/stale", "x");
  ASSERT_EQ(upgrade("gw", {1, 1, 0}), 1) << err;
  // After a successful upgrade from 1.0.0 to 1.1.0, only the folder left by the failed 2.0.0
  // attempt is listed.
  EXPECT_EQ(site.tmp_entries(), Names{"gw-2.0.0"});
  EXPECT_FALSE(exists(site.tmp() + "/gw-2.0.0/stale") && exists(site.tmp() + "/gw-1.0.0"));
  EXPECT_NE(conf("gw").find("b=mine"), std::string::npos);
}

// What a failed upgrade leaves in the working folders (a configuration file
// with its secrets among it) is root's alone.
TEST_F(Operations, WhatFailedStepsLeaveIsPrivate) {
  Product p = gw();
  p.releases.push_back({{2, 0, 0}, false, "", "", true});
  site.add(p);
  ASSERT_EQ(install("gw", {1, 0, 0}), 1) << err;
  ASSERT_EQ(upgrade("gw", {2, 0, 0}), 0);
  // lstat does not follow links. A failed lstat gives 07777, which no expected mode equals.
  const auto mode = [](const fs::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
  };
  // The site created this directory with 0755, so 0700 shows the failed upgrade narrowed it.
  EXPECT_EQ(mode(site.radiv()), 0700u);
  size_t files = 0;
  for (const std::string &dir : {site.tmp() + "/gw-1.0.0", site.tmp() + "/gw-2.0.0"}) {
    ASSERT_TRUE(exists(dir)) << dir;
    EXPECT_EQ(mode(dir), 0700u) << dir;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
      // Links are skipped because lstat reports the link's own mode.
      if (e.is_symlink()) continue;
      EXPECT_EQ(mode(e.path()), e.is_directory() ? 0700u : 0600u) << e.path();
      files += e.is_regular_file();
    }
  }
  // Makes sure the loop checked at least one regular file.
  EXPECT_GT(files, 0u);
}

TEST_F(Operations, UpgradeBetweenArchivesOfOneNameKeepsTheNewPair) {
  Product p = gw();
  // The first disk ships 1.0.0 as same.marc.
  p.releases = {{{1, 0, 0}, false, "same.marc"}};
  site.add(p);
  ASSERT_EQ(install("gw", {1, 0, 0}), 1) << err;
  const std::string first_sum = read_text(site.radiv() + "/same.marc.md5");

  // A newer disk carries 1.1.0 under the same file name.
  p.releases = {{{1, 0, 0}, false, "old.marc"}, {{1, 1, 0}, false, "same.marc"}, {{2, 0, 0}, false, "same2.marc", "", true}};
  site.add(p);
  ASSERT_EQ(upgrade("gw", {1, 1, 0}), 1) << err;
  EXPECT_EQ(installed("gw"), (Version{1, 1, 0}));
  EXPECT_EQ(site.radiv_files(), pair("same.marc"));
  // The archive contents differ, so the kept sum now differs from the first one.
  EXPECT_NE(read_text(site.radiv() + "/same.marc.md5"), first_sum);
  EXPECT_EQ(read_text(site.install_dir("gw") + "/bin/tool"), "tool 1.1.0");
  // And the installed version can still be removed from its kept pair.
  ASSERT_EQ(uninstall("gw"), 1) << err;
  EXPECT_EQ(site.radiv_files(), Names{});
}

TEST_F(Operations, FailedUpgradeBetweenArchivesOfOneNamePutsTheInstalledPairBack) {
  Product p = gw();
  p.releases = {{{1, 0, 0}, false, "same.marc"}};
  site.add(p);
  ASSERT_EQ(install("gw", {1, 0, 0}), 1) << err;
  const std::string first_sum = read_text(site.radiv() + "/same.marc.md5");
  // Only a failing 2.0.0 is offered under the installed archive's name.
  p.releases = {{{2, 0, 0}, false, "same.marc", "", true}};
  site.add(p);
  ASSERT_EQ(upgrade("gw", {2, 0, 0}), 0);
  EXPECT_EQ(site.radiv_files(), pair("same.marc"));
  // The installed version's sum is back, unchanged from the first install.
  EXPECT_EQ(read_text(site.radiv() + "/same.marc.md5"), first_sum);
  // Uninstalling from the restored pair still removes the files.
  ASSERT_EQ(uninstall("gw"), 1) << err;
  EXPECT_FALSE(exists(site.install_dir("gw") + "/bin/tool"));
}

TEST_F(Operations, ProductNamesBecomeOneFolderComponent) {
  using korvane::ops::escape_for_folder;
  struct Case {
    const char *name, *folder;
  } cases[] = {{"gw", "gw"}, {"a/b", "a%2Fb"}, {"..", ".."}, {"../../x", "..%2F..%2Fx"},
               {"a\\b", "a%5Cb"}, {"tab\there", "tab%09here"}, {"50%", "50%25"}, {"", ""}};
  for (const auto &c : cases) EXPECT_EQ(escape_for_folder(c.name), c.folder) << c.name;
  i_productversion pv{const_cast<char *>(".."), 1, 2, 3};
  // version_folder joins the name and the version with '-'.
  EXPECT_EQ(korvane::ops::version_folder(pv), "..-1.2.3");

  // A product whose name holds a slash installs; its folders stay directly
  // in the temporary and backup directories and the record keeps the name.
  Product p = gw();
  p.product = "a/b";
  p.releases = {{{1, 0, 0}, false, "ab.marc", "", true}};
  site.add(p);
  // The failing first release leaves no folder in the temporary directory.
  ASSERT_EQ(install("a/b", {1, 0, 0}), 0);
  EXPECT_EQ(site.tmp_entries(), Names{});
  // A newer disk gives a good 1.0.0 and a failing 1.1.0.
  p.releases = {{{1, 0, 0}, false, "ab-good.marc"}, {{1, 1, 0}, false, "ab2.marc", "", true}};
  site.add(p);
  ASSERT_EQ(install("a/b", {1, 0, 0}), 1) << err;
  EXPECT_NE(site.xml().find("<product>a/b</product>"), std::string::npos);
  ASSERT_EQ(upgrade("a/b", {1, 1, 0}), 0);
  // The failed upgrade leaves the escaped folders as single entries directly in the temporary and
  // backup directories.
  EXPECT_EQ(site.tmp_entries(), (Names{"a%2Fb-1.0.0", "a%2Fb-1.1.0"}));
  EXPECT_EQ(site.entries(site.backups()), Names{"a%2Fb-1.0.0"});
}

// Each case spoils one working directory. Installing must then fail with "is not a safe
// directory", install nothing and write nothing into the link target.
TEST_F(Operations, WorkingDirectoriesMustBeOursAndClosed) {
  site.add(gw());
  const std::string elsewhere = site.root / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char *what;
    std::function<void()> spoil;
  } cases[] = {
      {"temporary directory as a link",
       [&] {
         fs::remove_all(site.tmp());
         fs::create_directory_symlink(elsewhere, site.tmp());
       }},
      {"temporary directory writable by others", [&] { chmod(site.tmp().c_str(), 0777); }},
      {"backup directory writable by others", [&] { chmod(site.backups().c_str(), 0777); }},
      {"archive directory writable by others", [&] { chmod(site.radiv().c_str(), 0777); }},
      {"temporary directory writable by its group", [&] { chmod(site.tmp().c_str(), 0775); }},
      {"archive directory writable by its group", [&] { chmod(site.radiv().c_str(), 0775); }},
  };
  for (const auto &c : cases) {
    c.spoil();
    EXPECT_EQ(install("gw", {1, 0, 0}), 0) << c.what;
    EXPECT_NE(std::string(err).find("is not a safe directory"), std::string::npos) << c.what << ": " << err;
    EXPECT_FALSE(exists(site.install_dir("gw") + "/bin/tool")) << c.what;
    EXPECT_EQ(site.entries(elsewhere), Names{}) << c.what;
    // Put it right for the next case.
    fs::remove(site.tmp());
    fs::create_directories(site.tmp());
    for (const std::string &d : {site.tmp(), site.backups(), site.radiv()}) chmod(d.c_str(), 0755);
  }
  // With every directory restored, the same install succeeds.
  EXPECT_EQ(install("gw", {1, 0, 0}), 1) << err;
}

TEST_F(Operations, ArchiveLevelRefusalsAndSettings) {
  i_productversion pv{const_cast<char *>("gw"), 1, 0, 0};
  // A null archive path leaves the name empty, hence the double space in the message.
  EXPECT_EQ(i_installer_installpackage(nullptr, &pv, 7, "box", 0, err, sizeof err), 0);
  EXPECT_STREQ(err, "RADIV package  not found");
  EXPECT_EQ(i_installer_installpackage("/nonexistent.marc", &pv, 7, "box", 0, err, sizeof err), 0);
  EXPECT_STREQ(err, "RADIV package /nonexistent.marc not found");
  EXPECT_EQ(i_installer_uninstallpackage("/nonexistent.marc", 7, &pv, "/x", err, sizeof err), 0);
  EXPECT_STREQ(err, "RADIV package /nonexistent.marc not found");
  const std::string some = site.xml_path();
  // The messages say whether the old or the new archive was missing.
  EXPECT_EQ(i_installer_upgradepackage("/no.marc", some.c_str(), &pv, &pv, "/x", 7, "box", err, sizeof err), 0);
  EXPECT_STREQ(err, "old RADIV package /no.marc not found");
  EXPECT_EQ(i_installer_upgradepackage(some.c_str(), "/no.marc", &pv, &pv, "/x", 7, "box", err, sizeof err), 0);
  EXPECT_STREQ(err, "new RADIV package /no.marc not found");

  // An archive that is not one fails with the archive library's message and
  // leaves no extraction directory.
  EXPECT_EQ(i_installer_installpackage(some.c_str(), &pv, 7, "box", 0, err, sizeof err), 0);
  EXPECT_NE(std::string(err), "");
  EXPECT_EQ(site.tmp_entries(), Names{});

  // Missing settings: the accessor's message; without RadivPath the
  // combined upgrade and uninstall show no status text.
  site.add(gw());
  Rows rows;
  // The list is fetched before installer.xml is stripped, so the combined calls still get valid
  // rows.
  site.fetch(rows);
  write_file(site.xml_path(), "<Installer><OSType>MacOSX</OSType></Installer>");
  EXPECT_EQ(i_installer_installpackage(some.c_str(), &pv, 7, "box", 0, err, sizeof err), 0);
  EXPECT_STREQ(err, "TmpPath key does not exist in XML");
  ui.statuses.clear();
  EXPECT_EQ(i_combined_uninstall_package(0, nullptr, nullptr, site.offline().c_str(), rows.rows,
                                         rows.index("gw"), err, sizeof err), 0);
  EXPECT_STREQ(err, "RadivPath key does not exist in XML");
  EXPECT_EQ(i_combined_upgrade_package(0, nullptr, nullptr, site.offline().c_str(), rows.rows,
                                       rows.index("gw"), 1, 0, 0, err, sizeof err), 0);
  EXPECT_STREQ(err, "RadivPath key does not exist in XML");
  // Neither combined call put up any status text.
  EXPECT_TRUE(ui.statuses.empty());
  // Both record calls return 1 for these arguments, including null pointers.
  EXPECT_EQ(i_create_uninstallentry("/x", 1, "/y"), 1);
  EXPECT_EQ(i_remove_uninstallentry(nullptr, 1, nullptr), 1);
}

TEST_F(Operations, DownloadFailureClosesTheStatusBar) {
  site.add(gw());
  Rows rows;
  site.fetch(rows);
  // With the archive gone from the offline directory the copy fails, and the status bar is still
  // closed once.
  fs::remove(site.offline() + "/gw-1.0.0.marc");
  EXPECT_EQ(i_combined_install_package(0, nullptr, nullptr, site.offline().c_str(), rows.rows,
                                       rows.index("gw"), 1, 0, 0, 0, err, sizeof err), 0);
  EXPECT_NE(std::string(err).find("unable to copy"), std::string::npos) << err;
  EXPECT_EQ(ui.status_closes, 1);
}

TEST_F(Operations, DefaultPathsForcedByArgumentOrCommandLine) {
  site.add(gw());
  struct Case {
    int accept_paths, force;
    int result, browser_calls;
  } cases[] = {{0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}};
  for (const auto &c : cases) {
    i_global()->accept_paths = c.accept_paths;
    ui.browser_calls = 0;
    EXPECT_EQ(install("gw", {1, 0, 0}, c.force), c.result) << c.accept_paths << c.force;
    EXPECT_EQ(ui.browser_calls, c.browser_calls) << c.accept_paths << c.force;
    if (c.result) {
      EXPECT_TRUE(exists(site.install_dir("gw") + "/bin/tool"));
      // Uninstalls after each success so the next case starts from scratch.
      ASSERT_EQ(uninstall("gw"), 1) << err;
    } else {
      EXPECT_STREQ(err, "User cancelled installation");
    }
  }
}

// A record that cannot be written after the package went in fails the
// install with both facts in the reason; the operation shows nothing itself
// (its caller does), and the work directory stays.
TEST_F(Operations, RecordFailureAfterASuccessfulInstallFailsTheInstall) {
  Product p = gw();
  p.releases = {{{1, 0, 0}}};
  p.releases[0].eula = true;
  site.add(p);
  // With EULA acceptance off, the agreement is shown and the on_eula hook runs in the middle of
  // the install.
  i_global()->accept_eulas = 0;
  // While the agreement is shown, installer.xml loses its root element.
  ui.on_eula = [&] { write_file(site.xml_path(), "<Other/>"); };
  ASSERT_EQ(install("gw", {1, 0, 0}), 0);
  EXPECT_EQ(std::string(err), "the package was installed in " + site.install_dir("gw") +
                                  ", but unable to write " + site.xml_path() +
                                  ": invalid installer.xml file");
  // The operation shows no message itself; the files stay installed and the temporary directory
  // ends empty.
  EXPECT_EQ(ui.messages.size(), 0u);
  EXPECT_TRUE(exists(site.install_dir("gw") + "/bin/tool"));
  EXPECT_EQ(site.tmp_entries(), Names{});
}

}  // namespace
