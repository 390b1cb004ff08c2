// The real program in a window on Xvfb with a window manager, worked by keys
// alone through xdotool as a user types them: every underlined letter acts,
// Esc on an open drop-down closes only the drop-down, and on the product
// page the keys stay with the table through every rebuild. Runs at scale 1
// and 2; the screenshots stay in the build folder.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/graphical/window_session.h"

namespace korvane::e2e {
namespace {

class WindowKeysTest : public WindowSession, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WindowSession::SetUp();
    scale_ = GetParam();
    shots_ = KORVANE_SCREENSHOT_DIR;
    prefix_ = "keys-";
  }
};

TEST_P(WindowKeysTest, LettersAndEscAsAUserTypesThem) {
  self_install();
  const int scale = GetParam();
  VirtualDisplay display(scale == 1 ? "1280x1024x24" : "2560x2048x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ASSERT_TRUE(display.managed()) << "the window manager did not start";
  display_ = display.name();
  std::filesystem::create_directories(KORVANE_SCREENSHOT_DIR);

  const pid_t program = start_window();
  ASSERT_TRUE(shown("Korvane Installer"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  shoot("welcome");

  // Alt+X is Exit: the quit question; Alt+N there answers No.
  keys("alt+x");
  EXPECT_TRUE(shown("Are you sure you want to quit?")) << "Alt+X did nothing";
  keys("alt+n");
  EXPECT_TRUE(shown("Are you sure you want to quit?", false));

  // Next, the login page with a 40-character address typed in.
  keys("alt+n");
  xdotool({"type", "--delay", "20", "wilhelmina.vanderwoude@email.example.com"});
  keys("Tab");
  xdotool({"type", "secret"});
  shoot("login");

  // The proxy settings: Esc on the open drop-down closes only the drop-down.
  keys("alt+a");
  ASSERT_TRUE(shown("Proxy Settings"));
  keys("alt+Down");
  shoot("dropdown");
  keys("Escape");
  EXPECT_TRUE(shown("Proxy Settings")) << "Esc on the drop-down closed the dialog";
  // A WEB proxy with port 0 is refused with the console's message.
  keys("Down Down Tab");  // WEB, on the closed drop-down
  xdotool({"type", "proxy.local"});
  keys("Tab ctrl+a 0 alt+o");
  EXPECT_TRUE(shown("Invalid port"));
  shoot("port");
  keys("Return");
  EXPECT_TRUE(shown("Invalid port", false));
  EXPECT_TRUE(shown("Proxy Settings"));
  // Alt+C is Cancel.
  keys("alt+c");
  EXPECT_TRUE(shown("Proxy Settings", false)) << "Alt+C did nothing";
  EXPECT_EQ(installer_xml().find("proxy.local"), std::string::npos);

  // Esc on the main window asks too; Alt+Y ends the program.
  quit_by_keys(program);
}

// An administrator uninstalls a product by keys alone: after the list loads
// and after the uninstall the keys are on the table, at the row they were on,
// and Tab leads from there to the buttons that act, never to a dark one.
TEST_P(WindowKeysTest, ProductPageKeepsTheKeysOnTheTable) {
  self_install();
  ASSERT_EQ(run_package(unattended("-I", "demo-agent")).status, 0);
  VirtualDisplay display(GetParam() == 1 ? "1280x1024x24" : "2560x2048x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ASSERT_TRUE(display.managed()) << "the window manager did not start";
  display_ = display.name();
  std::filesystem::create_directories(KORVANE_SCREENSHOT_DIR);
  const std::string watch = root() + "/watch";
  std::filesystem::create_directories(watch);
  const std::string log = watch + "/driver.log";

  const pid_t program = start_window(watch);
  ASSERT_TRUE(shown("Korvane Installer"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  keys("alt+n");
  keys("alt+h");
  ASSERT_TRUE(shown("Select directory"));
  xdotool({"type", "--delay", "60", offline()});  // a loaded X server drops faster keys
  keys("Return");
  ASSERT_TRUE(shown("Select directory", false));

  // The installed product comes first in the list; with it installed the
  // first-installation question is not asked.
  EXPECT_EQ(focus_on(log, "licTable at Demo Agent"), "licTable at Demo Agent") << read_file(log);
  shoot("products-loaded");
  // Space picks the current row: Reinstall and Uninstall act, Install stays dark.
  keys("space Tab");
  EXPECT_EQ(focus_on(log, "licReinstallBtn"), "licReinstallBtn") << read_file(log);
  keys("Tab");
  EXPECT_EQ(focus_on(log, "licUninstallBtn"), "licUninstallBtn") << read_file(log);
  keys("Return");
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?")) << read_file(log);
  keys("Return");  // Yes, uninstall
  ASSERT_TRUE(shown("Korvane Installer: Information Message")) << read_file(log);
  keys("Return");  // package successfully uninstalled
  // Only the installer is left, as on a fresh machine: the list offers to
  // install every product again; No.
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?")) << read_file(log);
  keys("Tab Return");
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?", false));
  EXPECT_EQ(count(installer_xml(), "<product>demo-agent</product>"), 0) << installer_xml();

  EXPECT_EQ(focus_on(log, "licTable at Demo Agent"), "licTable at Demo Agent") << read_file(log);
  shoot("products-after-uninstall");
  // The row is not installed now: one Tab reaches Install, the next Exit.
  keys("space Tab");
  EXPECT_EQ(focus_on(log, "licInstallBtn"), "licInstallBtn") << read_file(log);
  shoot("install-focused");
  keys("Tab");
  EXPECT_EQ(focus_on(log, "exitBtn"), "exitBtn") << read_file(log);

  quit_by_keys(program);
}

// With a window manager deciding the stacking and the focus: Alt+C in the
// Have Disk chooser cancels it, and the readme of an install opens above the
// maximised main window, has the keys once the engine's box is answered,
// comes in the same window for the next install and closes with Esc.
TEST_P(WindowKeysTest, ReadmeInFrontAndAltCCancelsTheChooser) {
  self_install();
  VirtualDisplay display(GetParam() == 1 ? "1280x1024x24" : "2560x2048x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ASSERT_TRUE(display.managed()) << "the window manager did not start";
  display_ = display.name();
  std::filesystem::create_directories(KORVANE_SCREENSHOT_DIR);
  const std::string watch = root() + "/watch";
  std::filesystem::create_directories(watch);
  const std::string log = watch + "/driver.log";

  const pid_t program = start_window(watch);
  ASSERT_TRUE(shown("Korvane Installer"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::vector<unsigned long> main = windows("Korvane Installer");
  ASSERT_EQ(main.size(), 1u);
  keys("alt+n");
  keys("alt+h");
  ASSERT_TRUE(shown("Select directory"));
  shoot("chooser");
  keys("alt+c");
  EXPECT_TRUE(shown("Select directory", false)) << "Alt+C did nothing";
  // Cancelled: no attempt to load the folder shown, no chooser again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(windows("Korvane Installer: Information Message").empty());
  EXPECT_TRUE(windows("Select directory").empty());

  // Maximised by a double click on its title bar, as users do; the bar is
  // just above the window's own area.
  RunOptions o;
  o.env.push_back("DISPLAY=" + display_);
  std::istringstream info(run("/usr/bin/xwininfo", {"-id", std::to_string(main[0])}, o).out);
  int x = 0, y = 0, width = 0;
  for (std::string line; std::getline(info, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string value = line.substr(colon + 1);
    if (line.find("Absolute upper-left X") != std::string::npos) x = std::stoi(value);
    if (line.find("Absolute upper-left Y") != std::string::npos) y = std::stoi(value);
    if (line.find("Width") != std::string::npos) width = std::stoi(value);
  }
  xdotool({"mousemove", std::to_string(x + width / 3), std::to_string(y - 8), "click", "--repeat",
           "2", "--delay", "80", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::vector<std::string> state = property("_NET_WM_STATE", main[0]);
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT"), state.end());

  keys("alt+h");
  ASSERT_TRUE(shown("Select directory"));
  xdotool({"type", "--delay", "60", offline()});
  keys("Return");
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?"));  // install every product?
  keys("Tab Return");  // No
  ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?", false));
  for (int i = 0; i < 6 && focus_on(log, "licTable at Demo Agent") != "licTable at Demo Agent"; ++i)
    keys("Down");
  ASSERT_EQ(focus_on(log, "licTable at Demo Agent"), "licTable at Demo Agent") << read_file(log);

  // Installs, then answers the engine's boxes; returns when the readme and
  // the closing box are there, the box answered.
  const auto act_until_readme = [&](const char *what) {
    keys("space Tab Return");
    // The version, the path and the questions, each with its default button.
    for (int i = 0; i < 40 && windows("Korvane Installer: Information Message").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!windows("Select Version").empty() || !windows("Please choose an installation path").empty() ||
          !windows("Korvane Installer: Question Yes/No?").empty())
        keys("Return");
    }
    ASSERT_TRUE(shown("Korvane Installer: Information Message")) << what << read_file(log);
    ASSERT_TRUE(shown("Korvane Help")) << what;
    shoot(std::string(what) + "-box");
    keys("Return");
    ASSERT_TRUE(shown("Korvane Installer: Information Message", false)) << what;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  };
  // The readme above the main window and the active one.
  const auto expect_readme_in_front = [&](const char *what) {
    const std::vector<unsigned long> help = windows("Korvane Help");
    ASSERT_EQ(help.size(), 1u) << what;
    const std::vector<std::string> stacking = property("_NET_CLIENT_LIST_STACKING");
    const auto at = [&](unsigned long id) {
      return std::find(stacking.begin(), stacking.end(), std::to_string(id)) - stacking.begin();
    };
    EXPECT_GT(at(help[0]), at(main[0])) << what;
    EXPECT_LT(at(help[0]), static_cast<long>(stacking.size())) << what;
    EXPECT_EQ(property("_NET_ACTIVE_WINDOW"), std::vector<std::string>{std::to_string(help[0])})
        << what;
    shoot(std::string(what) + "-readme");
  };
  act_until_readme("install");
  expect_readme_in_front("install");

  // The next readme with this one still open: the same window.
  xdotool({"windowactivate", "--sync", std::to_string(main[0])});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(focus_on(log, "licTable at Demo Agent"), "licTable at Demo Agent") << read_file(log);
  act_until_readme("reinstall");
  expect_readme_in_front("reinstall");
  int managed_readmes = 0;
  for (const std::string &id : property("_NET_CLIENT_LIST")) {
    const std::vector<std::string> name = property("WM_NAME", std::stoul(id));
    if (!name.empty() && name[0] == "\"Korvane Help\"") ++managed_readmes;
  }
  EXPECT_EQ(managed_readmes, 1);

  keys("Escape");
  EXPECT_TRUE(shown("Korvane Help", false)) << "Esc left the readme open";
  quit_by_keys(program);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowKeysTest, ::testing::Values(1, 2),
                         [](const auto &info) { return "scale" + std::to_string(info.param); });

}  // namespace
}  // namespace korvane::e2e
