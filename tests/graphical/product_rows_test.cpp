// What the product table shows of a row, which actions a selected row
// offers, and the start-up decisions taken before Qt exists.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display.h"
#include "product_row.h"

namespace {

// Builds a row with id 12 and a MacOSX-ppc platform. Both vectors must have at least three parts,
// which are copied into the official release and the newest beta.
i_license_list row_with(std::vector<int> official, std::vector<int> beta) {
  i_license_list row{};
  row.id = 12;
  row.product = const_cast<char *>("paysrv");
  row.opsys = const_cast<char *>("MacOSX-ppc");
  for (int i = 0; i < 3; ++i) {
    row.official_release[i] = official[static_cast<size_t>(i)];
    row.max_beta[i] = beta[static_cast<size_t>(i)];
  }
  return row;
}

TEST(ProductRows, LatestVersionText) {
  struct Case {
    std::vector<int> official, beta;
    int status;
    const char *text;
  };
  // A beta is shown, marked "(beta)", only when it is valid and newer than the official release.
  // Status 7 always shows the official release with "(N/A)". A negative beta part makes the beta
  // invalid, while the official release is printed as it is, even when negative.
  const std::vector<Case> cases = {
      {{1, 0, 20}, {0, 0, 0}, 4, "1.0.20"},
      {{1, 0, 20}, {1, 0, 20}, 4, "1.0.20"},          // equal beta: official
      {{1, 0, 20}, {1, 0, 19}, 6, "1.0.20"},          // older beta
      {{1, 0, 20}, {2, 0, 0}, 2, "2.0.0 (beta)"},     // newer beta
      {{1, 0, 20}, {1, 1, 0}, 7, "1.0.20 (N/A)"},     // other platform: never beta
      {{1, 0, 20}, {-1, 5, 0}, 4, "1.0.20"},          // invalid beta
      {{-1, 0, 0}, {0, 0, 0}, 4, "-1.0.0"},           // official written as it is
  };
  for (const Case &c : cases) {
    const i_license_list row = row_with(c.official, c.beta);
    EXPECT_EQ(gui::latest_version_text(row, c.status).toStdString(), c.text) << c.text;
  }
}

TEST(ProductRows, CellsFollowTheRow) {
  i_license_list row = row_with({1, 0, 20}, {0, 0, 0});
  row.display_name = const_cast<char *>("");
  // Cells run id, name, platform, status text, installed version, latest version. An empty display
  // name falls back to the product name, and the installed cell stays empty while install_state is
  // 0.
  EXPECT_EQ(gui::product_cells(row, 4),
            (QStringList{"12", "paysrv", "MacOSX-ppc", "Not Installed", "", "1.0.20"}));
  row.display_name = const_cast<char *>("Payment Server \xc3\x9c");
  row.install_state = 1;
  row.installed_version[0] = 1;
  row.installed_version[2] = 2;
  // A non-empty UTF-8 display name replaces the product name. With install_state 1 the installed
  // cell reads 1.0.2.
  const QStringList cells = gui::product_cells(row, 2);
  EXPECT_EQ(cells[1], QString::fromUtf8("Payment Server \xc3\x9c"));
  EXPECT_EQ(cells[3], "Upgrade Available");
  EXPECT_EQ(cells[4], "1.0.2");
  row.display_name = nullptr;
  row.product = nullptr;
  // With both names null the name cell is empty, and an unknown status such as 99 gives an empty
  // status text.
  EXPECT_EQ(gui::product_cells(row, 99)[1], "");
  EXPECT_EQ(gui::product_cells(row, 99)[3], "");
}

TEST(ProductRows, StatusColours) {
  struct Case {
    int status;
    QColor colour;
  };
  // Statuses 2, 4, 6 and 7 each have their own colour. Any other status, such as 0 or 5, gives
  // white, and every colour is fully opaque.
  for (const Case &c : std::vector<Case>{{2, QColor(242, 242, 195)}, {4, QColor(247, 201, 201)},
                                         {6, QColor(202, 237, 195)}, {7, QColor(224, 224, 224)},
                                         {0, QColor(255, 255, 255)}, {5, QColor(255, 255, 255)}}) {
    EXPECT_EQ(gui::status_colour(c.status), c.colour) << c.status;
    EXPECT_EQ(gui::status_colour(c.status).alpha(), 255);
  }
}

TEST(ProductRows, OfferedActions) {
  struct Case {
    const char *os, *status, *installed, *latest;
    bool install, reinstall, uninstall, upgrade;
  };
  // The platform is matched regardless of case: MACOSX-PPC still offers install. The status text
  // is compared exactly, so "not installed" in lower case gets reinstall, uninstall and upgrade
  // instead of install.
  const std::vector<Case> cases = {
      {"Linux-x86", "Not Installed", "", "1.0.0", false, false, false, false},
      {"MACOSX-PPC", "Not Installed", "", "1.0.0", true, false, false, false},
      {"MacOSX-ppc", "Installed", "1.0.20", "1.0.2", false, true, true, false},
      {"MacOSX-ppc", "Upgrade Available", "1.0.2", "1.0.20", false, true, true, true},
      {"MacOSX-ppc", "Upgrade Available", "1.0.20", "2.0.0 (beta)", false, true, true, true},
      {"MacOSX-ppc", "Installed", "2.0.0", "2.0.0 (beta)", false, true, true, false},
      // The platform test reads the OS cell: a longer name holding it
      // offers reinstall and uninstall, never upgrade (its latest is N/A).
      {"MacOSX-ppc64", "Not Available", "1.0.0", "1.0.5 (N/A)", false, true, true, false},
      {"MacOSX-ppc", "not installed", "", "1.0.0", false, true, true, true},
  };
  for (const Case &c : cases) {
    const gui::Offer o = gui::offered_actions(c.os, c.status, c.installed, c.latest);
    EXPECT_EQ(o.install, c.install) << c.os << " " << c.status << " " << c.latest;
    EXPECT_EQ(o.reinstall, c.reinstall) << c.os << " " << c.status << " " << c.latest;
    EXPECT_EQ(o.uninstall, c.uninstall) << c.os << " " << c.status << " " << c.latest;
    EXPECT_EQ(o.upgrade, c.upgrade) << c.os << " " << c.status << " " << c.latest;
  }
}

TEST(StartUp, PlatformNamesComeFromTheArgumentTheEnvironmentOrTheDefault) {
  char prog[] = "korvaneinstaller", flag[] = "-platform", value[] = "offscreen:fontengine=x";
  char *with_flag[] = {prog, flag, value, nullptr};
  char *plain[] = {prog, nullptr};
  setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
  // A -platform argument takes precedence over the environment, and everything from its colon on
  // is dropped.
  EXPECT_EQ(gui::platform_names(3, with_flag), (std::vector<std::string>{"offscreen"}));
  // Without the argument the variable is split at semicolons. With the variable unset the single
  // default is xcb.
  EXPECT_EQ(gui::platform_names(1, plain), (std::vector<std::string>{"wayland", "xcb"}));
  unsetenv("QT_QPA_PLATFORM");
  EXPECT_EQ(gui::platform_names(1, plain), (std::vector<std::string>{"xcb"}));
}

TEST(StartUp, NoDisplayWithoutAReachableServer) {
  char prog[] = "korvaneinstaller";
  char *argv[] = {prog, nullptr};
  const char *saved = std::getenv("DISPLAY");
  const std::string saved_display = saved ? saved : "";
  // Wayland is left without a display, so only xcb and offscreen can succeed here.
  unsetenv("WAYLAND_DISPLAY");
  struct Case {
    const char *platform;
    const char *display;
    bool available;
  };
  // An xcb with no display, an empty display, or a display nothing answers on is unavailable.
  // Offscreen is always available, including after an unreachable xcb in the same list.
  for (const Case &c : std::vector<Case>{{nullptr, nullptr, false},
                                         {"xcb", "", false},
                                         {"xcb", ":93", false},  // nothing listens there
                                         {"wayland;xcb", nullptr, false},
                                         {"offscreen", nullptr, true},
                                         {"xcb;offscreen", ":93", true}}) {
    if (c.platform) setenv("QT_QPA_PLATFORM", c.platform, 1); else unsetenv("QT_QPA_PLATFORM");
    if (c.display) setenv("DISPLAY", c.display, 1); else unsetenv("DISPLAY");
    EXPECT_EQ(gui::display_available(1, argv), c.available)
        << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
  }
  // Restores DISPLAY and sets the offscreen platform back so that later tests in this process
  // still start Qt.
  if (saved) setenv("DISPLAY", saved_display.c_str(), 1); else unsetenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TEST(StartUp, OldStylesBecomeFusion) {
  // Motif and CDE are replaced by Fusion. Fusion itself, or any other style such as Windows,
  // answers an empty name: no replacement.
  EXPECT_EQ(gui::replacement_style("motif"), "Fusion");
  EXPECT_EQ(gui::replacement_style("CDE"), "Fusion");
  EXPECT_EQ(gui::replacement_style("fusion"), "");
  EXPECT_EQ(gui::replacement_style("Windows"), "");
}

}  // namespace
