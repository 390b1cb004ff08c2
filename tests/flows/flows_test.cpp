// Package-action flows: refusals, dependencies, confirmations, version choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_ui.h"
#include "i_actions.h"
#include "i_globals.h"
#include "installer/session/session.h"
#include "installer_combined.h"
#include "offline_site.h"

namespace {

using Texts = std::vector<std::string>;

// Builds a Product for the offline site; deps and display default to empty, and an empty display
// leaves the product name to stand for it.
Product product(int id, const std::string &name, std::vector<Release> releases,
                std::vector<std::string> deps = {}, const std::string &display = "") {
  Product p;
  p.id = id;
  p.product = name;
  p.display = display;
  p.releases = std::move(releases);
  p.deps = std::move(deps);
  return p;
}

class Flows : public ::testing::Test {
 protected:
  OfflineSite site;
  FakeUi ui;

  void SetUp() override {
    site.add(product(1, "base", {{{1, 0, 0}}}, {}, "Base Server"));
    site.add(product(2, "gw", {{{1, 0, 0}}, {{1, 2, 5}}, {{1, 3, 0}, true}}, {"base", "nolisted"}));
    site.add(product(3, "web", {{{2, 0, 0}}}, {"base"}, "Web Front"));
  }
  // Clears the session's list so rows from one test cannot reach the next.
  void TearDown() override { korvane::session::current().replace_list(nullptr, 0); }

  // Publishes the offline list as the session's, installer.xml holding `packages`.
  void load(const std::string &packages = "") {
    site.write_installer_xml(packages);
    Rows rows;
    site.fetch(rows);
    // The fetched rows are handed to the session and the local pointer is then nulled, leaving the
    // array to the session alone.
    korvane::session::current().replace_list(rows.rows, rows.count);
    rows.rows = nullptr;
  }
  // Linear search of the session list for an exact name match; the first match wins and a missing
  // name gives -1.
  int row(const std::string &name) {
    for (int i = 0; i < global_num_licenses; ++i)
      if (name == global_licenses[i].product) return i;
    return -1;
  }
  // The ids follow SetUp: base 1, gw 2, and any other name gets 3.
  std::string installed(const std::string &name, const Version &v) {
    return package_entry(name == "base" ? 1 : name == "gw" ? 2 : 3, name, v, site.install_dir(name));
  }
};

// Each refusal's message is shown at quiet levels 0 and 1 and left out at 2, and no version list
// is ever offered.
TEST_F(Flows, InstallRefusalsAndTheirQuietLevels) {
  struct Case {
    const char *what;
    std::string packages;
    const char *product;
    const char *message;
  } cases[] = {
      {"installed", installed("base", {1, 0, 0}), "base", "This license is already installed"},
      {"listed dependency not installed", "", "web", "This package has a dependancy on 'Base Server'. Please install that first."},
      {"dependency no row carries", installed("base", {1, 0, 0}), "gw", "This package has a dependancy on 'nolisted'. Please install that first."},
  };
  for (const auto &c : cases) {
    for (int quiet : {0, 1, 2}) {
      load(c.packages);
      i_global()->quiet = quiet;
      ui.messages.clear();
      EXPECT_EQ(i_gui_install(row(c.product)), -1) << c.what;
      // For example, "web" at quiet 2 returns -1 with no message at all.
      EXPECT_EQ(ui.messages, quiet < 2 ? Texts{c.message} : Texts{}) << c.what << " quiet " << quiet;
      EXPECT_TRUE(ui.version_lists.empty());
    }
  }
}

// An installed "GW" under row 4 blocks installing "gw", so the same-name check ignores case; with
// a count of 0 no rows are searched and the answer is 0.
TEST_F(Flows, SameProductInstalledUnderAnotherRow) {
  site.add(product(4, "GW", {{{1, 0, 0}}}));
  load(package_entry(4, "GW", {1, 0, 0}, site.install_dir("GW")));
  EXPECT_EQ(i_product_installed(global_licenses, global_num_licenses, row("gw")), 1);
  EXPECT_EQ(i_product_installed(global_licenses, 0, row("gw")), 0);
  EXPECT_EQ(i_gui_install(row("gw")), -1);
  EXPECT_EQ(ui.messages, Texts{"A product by that same name is already installed."});
  // "BASE" still finds base's display name, while gw, which has no display name, gives back its
  // own product name.
  EXPECT_STREQ(i_resolve_displayname(global_licenses, global_num_licenses, "BASE"), "Base Server");
  EXPECT_STREQ(i_resolve_displayname(global_licenses, global_num_licenses, "gw"), "gw");
}

TEST_F(Flows, VersionChoiceModes) {
  // gw is added again, this time depending only on the installed base, so the version choice is
  // not stopped by a dependency.
  site.add(product(2, "gw", {{{1, 0, 0}}, {{1, 2, 5}}, {{1, 3, 0}, true}}, {"base"}));
  site.add(product(5, "empty", {{{0, 0, 0}}}));
  load(installed("base", {1, 0, 0}));
  struct Case {
    int latest;
    int answer;  // select_version's answer
    int result;
    Version version;
  } cases[] = {
      {1, 0, 1, {1, 2, 5}},  {2, 0, 1, {1, 3, 0}},  {0, 0, 1, {1, 3, 0}},
      {0, 1, 1, {1, 2, 5}},  {0, -1, 0, {0, 0, 0}}, {0, 2, -1, {0, 0, 0}},
      {0, -7, -1, {0, 0, 0}},
  };
  // Latest 1 takes the newest release that is not beta (1.2.5) and latest 2 takes the beta too
  // (1.3.0); latest 0 shows the list newest first, where answer 0 picks 1.3.0, 1 picks 1.2.5, -1
  // gives 0, and 2 or -7 give -1 with one message.
  for (const auto &c : cases) {
    i_global()->latest = c.latest;
    ui.version_answer = c.answer;
    ui.version_lists.clear();
    ui.messages.clear();
    int v[3] = {0, 0, 0};
    EXPECT_EQ(i_gui_getversion(global_licenses, global_num_licenses, row("gw"), &v[0], &v[1], &v[2]),
              c.result) << c.latest << "/" << c.answer;
    EXPECT_EQ((Version{v[0], v[1], v[2]}), c.version) << c.latest << "/" << c.answer;
    if (c.latest == 0) {
      EXPECT_EQ(ui.version_lists, (std::vector<Texts>{{"1.3.0 (beta)", "1.2.5 "}}));
    } else {
      EXPECT_TRUE(ui.version_lists.empty());
    }
    if (c.result == -1) {
      EXPECT_EQ(ui.messages.size(), 1u);
    }
  }
  // Choice mode offers only versions above the start one.
  i_global()->latest = 0;
  ui.version_lists.clear();
  // Starting from 1.2.5, only 1.3.0 lies above it, so the list holds just that one entry.
  int v[3] = {1, 2, 5};
  ui.version_answer = 0;
  EXPECT_EQ(i_gui_getversion(global_licenses, global_num_licenses, row("gw"), &v[0], &v[1], &v[2]), 1);
  EXPECT_EQ(ui.version_lists, (std::vector<Texts>{{"1.3.0 (beta)"}}));

  // Nothing valid: latest mode's note (quiet level 1), choice mode's message
  // (always shown).
  for (int latest : {1, 0}) {
    i_global()->latest = latest;
    i_global()->quiet = 2;
    ui.messages.clear();
    int w[3] = {0, 0, 0};
    EXPECT_EQ(i_gui_getversion(global_licenses, global_num_licenses, row("empty"), &w[0], &w[1], &w[2]), -1);
    EXPECT_EQ(ui.messages, latest ? Texts{} : Texts{"No upgrade appears to be available"});
  }
}

TEST_F(Flows, InstallUpgradeUninstallThroughTheCombinedOperations) {
  load();
  i_global()->latest = 1;
  // With latest 1 the install takes the newest release without asking, and the only message is the
  // success note.
  ASSERT_EQ(i_gui_install(row("base")), 1) << (ui.messages.empty() ? "" : ui.messages.back());
  EXPECT_EQ(ui.messages, Texts{"package successfully installed"});
  EXPECT_TRUE(ui.questions.empty());

  // Upgrade: asks first; No declines; releases at or below the installed
  // version leave nothing to offer, whatever the quiet level.
  load(installed("base", {1, 0, 0}) + installed("gw", {1, 3, 0}));
  i_global()->latest = 0;
  ui.messages.clear();
  // Answering No to the confirmation returns 0 without upgrading.
  ui.yesno_answers = {0};
  EXPECT_EQ(i_gui_upgrade(row("gw")), 0);
  EXPECT_EQ(ui.questions.back(), "Are you sure you want to upgrade 'gw'?");
  for (int quiet : {0, 2}) {
    i_global()->quiet = quiet;
    ui.messages.clear();
    // gw is already at 1.3.0, its newest release, so the refusal message shows even at quiet 2.
    EXPECT_EQ(i_gui_upgrade(row("gw")), -1);
    EXPECT_EQ(ui.messages, Texts{"No upgrade appears to be available"});
  }
  i_global()->quiet = 0;

  load(installed("base", {1, 0, 0}) + installed("gw", {1, 0, 0}));
  ui.messages.clear();
  // The list shows newest first, "1.3.0 (beta)" then "1.2.5 ", so index 1 picks 1.2.5 above the
  // installed 1.0.0.
  ui.version_answer = 1;  // 1.2.5
  EXPECT_EQ(i_gui_upgrade(row("gw")), 1);
  EXPECT_EQ(ui.messages, Texts{"package successfully upgraded"});

  // An upgrade that fails in the combined operation: its message, -1.
  site.add(product(6, "bad", {{{1, 0, 0}}, {{1, 1, 0}, false, "", "", true}}));
  load(package_entry(6, "bad", {1, 0, 0}, site.install_dir("bad")));
  ui.messages.clear();
  ui.version_answer = 0;
  EXPECT_EQ(i_gui_upgrade(row("bad")), -1);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].rfind("Upgrade package failed:\r\n", 0), 0u) << ui.messages[0];

  // Uninstall: base goes after base's dependants.
  load(installed("base", {1, 0, 0}) + installed("web", {2, 0, 0}));
  ui.messages.clear();
  EXPECT_EQ(i_gui_uninstall(row("base")), -1);
  EXPECT_EQ(ui.messages, Texts{"Package 'Web Front' depends on this package. Please uninstall that one first."});
  ui.messages.clear();
  ui.questions.clear();
  ui.yesno_answers = {0};
  EXPECT_EQ(i_gui_uninstall(row("web")), 0);
  EXPECT_EQ(ui.questions, Texts{"Are you sure you want to uninstall 'Web Front'?"});
  // Quiet level 1 skips the confirmation, so the uninstall goes ahead without asking.
  i_global()->quiet = 1;
  ui.questions.clear();
  EXPECT_EQ(i_gui_uninstall(row("web")), 1);
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(ui.messages.empty());  // the success note is left out at quiet level 1
  // A row whose archive is nowhere: the combined operation's message.
  load(installed("base", {1, 0, 0}) + installed("web", {9, 0, 0}));
  EXPECT_EQ(i_gui_uninstall(row("web")), -1);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].rfind("Uninstall package failed\r\n", 0), 0u) << ui.messages[0];
}

// With other products installed or alone, the one refusal, at the quiet
// level of the other refusals, and nothing is asked.
TEST_F(Flows, TheInstallerIsNeverUninstalled) {
  load(installed("base", {1, 0, 0}));
  // The loaded list carries an "Installer" row even though the site never added one; the assertion
  // stops the test if it is missing.
  const int installer = row("Installer");
  ASSERT_GE(installer, 0);
  EXPECT_EQ(i_gui_uninstall(installer), -1);
  EXPECT_EQ(ui.messages, Texts{"The installer cannot uninstall itself."});
  load();
  for (int quiet : {0, 2}) {
    i_global()->quiet = quiet;
    ui.messages.clear();
    ui.questions.clear();
    EXPECT_EQ(i_gui_uninstall(row("Installer")), -1);
    EXPECT_EQ(ui.messages, quiet < 2 ? Texts{"The installer cannot uninstall itself."} : Texts{});
    EXPECT_TRUE(ui.questions.empty());
  }
}

// The newest release below an installed beta: the upgrade does not go down,
// in latest mode as in choice mode; the installed version itself reinstalls.
TEST_F(Flows, UpgradeNeverGoesDown) {
  struct Case {
    int latest;
    int result;
    Texts messages;
  } cases[] = {
      {1, -1, {"No upgrade appears to be available"}},  // 1.2.5
      {0, -1, {"No upgrade appears to be available"}},  // nothing above 1.3.0
      {2, 1, {"package successfully upgraded"}},        // 1.3.0 again
  };
  for (const auto &c : cases) {
    // The list is reloaded for each case so the upgrade in the last case cannot change what the
    // next one starts from.
    load(installed("base", {1, 0, 0}) + installed("gw", {1, 3, 0}));
    i_global()->latest = c.latest;
    ui.messages.clear();
    EXPECT_EQ(i_gui_upgrade(row("gw")), c.result) << c.latest;
    EXPECT_EQ(ui.messages, c.messages) << c.latest;
    // No version list is shown even in choice mode, because nothing above the installed 1.3.0 can
    // be offered.
    EXPECT_TRUE(ui.version_lists.empty()) << c.latest;
  }
}

// The bad rows are below the list, one past its end, and far past it; each of the three calls adds
// one message, and the first names the row as given.
TEST_F(Flows, RowsOutsideTheListAreRefused) {
  load();
  for (int bad : {-1, global_num_licenses, 1 << 30}) {
    ui.messages.clear();
    EXPECT_EQ(i_gui_install(bad), -1);
    EXPECT_EQ(i_gui_upgrade(bad), -1);
    EXPECT_EQ(i_gui_uninstall(bad), -1);
    EXPECT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0], "No product at row " + std::to_string(bad) + " of the list");
  }
}

}  // namespace
