// The real program in a window on Xvfb with a window manager, logging in to
// an account server that accepts the connection and never answers. While
// the engine waits, the status line says what for, the window paints again
// within a quarter of a second after it was hidden and shown, and the
// clicks and keys that would leave or go on do nothing. Runs at scale 1 and 2; the
// screenshots stay in the build folder.
#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/fixtures/silent_listener.h"
#include "tests/graphical/virtual_display.h"
#include "tests/graphical/x_input.h"

namespace korvane::e2e {
namespace {

// Pixels that differ between two screenshots of the same window; all of
// them when the sizes differ or a file does not load.
long differing_pixels(const std::string &a, const std::string &b) {
  const QImage one(QString::fromStdString(a)), two(QString::fromStdString(b));
  if (one.isNull() || two.isNull() || one.size() != two.size()) return -1;
  long n = 0;
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x) n += one.pixel(x, y) != two.pixel(x, y);
  return n;
}

class WindowWaitsTest : public ProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/import",
                             VirtualDisplay::kWindowManager})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  }

  RunOptions x_options() const {
    RunOptions o;
    o.env.push_back("DISPLAY=" + display_);
    o.limit = std::chrono::milliseconds(10000);
    return o;
  }
  std::string xdotool(const std::vector<std::string> &args) { return e2e::xdotool(display_, args); }
  void keys(const std::string &names) { press_keys(display_, names); }
  // The id of the visible window with exactly this title, waited for; empty
  // when there is none.
  std::string window(const std::string &title, int tries = 60) {
    for (int i = 0; i < tries; ++i) {
      const auto ids = windows_titled(display_, title);
      if (!ids.empty()) return std::to_string(ids.front());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }
  // The window's own contents as the X server has them now.
  std::string shoot(const std::string &id, const std::string &name) {
    const std::string file = std::string(KORVANE_SCREENSHOT_DIR) + "/waits-scale" +
                             std::to_string(GetParam()) + "-" + name + ".png";
    run("/usr/bin/import", {"-window", id, file}, x_options());
    return file;
  }
  // Waits until the driver logged this status line.
  bool status_logged(const std::string &log, const std::string &text) {
    for (int i = 0; i < 50; ++i) {
      if (read_file(log).find("status: " + text + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string display_;
};

TEST_P(WindowWaitsTest, WindowPaintsAndNamesTheWaitWhileTheServerIsSilent) {
  self_install();
  // The kernel completes the TCP connect; nothing answers the TLS handshake.
  test::SilentListener server;
  const int scale = GetParam();
  VirtualDisplay display(scale == 1 ? "1280x1024x24" : "2560x2048x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ASSERT_TRUE(display.managed()) << "the window manager did not start";
  display_ = display.name();
  std::filesystem::create_directories(KORVANE_SCREENSHOT_DIR);
  const std::string watch = root() + "/watch";
  std::filesystem::create_directories(watch);
  const std::string log = watch + "/driver.log";

  RunOptions o = options();
  o.env.push_back("DISPLAY=" + display_);
  o.env.push_back("QT_QPA_PLATFORM=xcb");
  o.env.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));
  o.env.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
  o.env.push_back("KORVANE_ACCOUNT_SERVER=" + server.address());
  o.env.push_back(std::string("LD_PRELOAD=") + KORVANE_WINDOW_DRIVER);
  o.env.push_back("KORVANE_DRIVER_WATCH=1");
  o.env.push_back("KORVANE_DRIVER_OUT=" + watch);
  const pid_t program = start(root() + "/opt/korvaneinstaller/korvaneinstaller", {}, o);
  const std::string id = window("Korvane Installer");
  ASSERT_FALSE(id.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  // Next to the login page; an address and a password; Return logs in.
  keys("alt+n");
  xdotool({"type", "--delay", "20", "me@example.org"});
  keys("Tab");
  xdotool({"type", "secret"});
  keys("Return");

  // The status line names the wait, and the window took the driver's
  // timer all along to see it.
  EXPECT_TRUE(status_logged(log, "Waiting for the account server (secure connection)...")) << read_file(log);
  const std::string before = shoot(id, "waiting");

  // Hidden and shown again: the X server keeps nothing of a hidden window,
  // so what shows a quarter second later is what the program painted.
  xdotool({"windowminimize", "--sync", id});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool({"windowactivate", "--sync", id});
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const std::string after = shoot(id, "shown-again");
  EXPECT_EQ(differing_pixels(before, after), 0) << "the window did not paint again within 250 ms";

  // Clicks on Exit and Next (bottom left and bottom right), Exit and Next by
  // their letters, Esc and the window manager's close key do nothing while
  // the engine waits: no quit question, the login goes on.
  const std::string geometry = xdotool({"getwindowgeometry", "--shell", id});
  const auto value = [&](const std::string &name) {
    const std::size_t at = geometry.find(name + "=");
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + name.size() + 1));
  };
  const int width = value("WIDTH"), height = value("HEIGHT");
  ASSERT_GT(width, 0) << geometry;
  for (int x : {50 * scale, width - 50 * scale}) {
    xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(height - 25 * scale), "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  keys("alt+x Escape alt+F4 Return");
  EXPECT_TRUE(window("Are you sure you want to quit?", 10).empty());
  EXPECT_FALSE(window("Korvane Installer", 10).empty());
  EXPECT_EQ(kill(program, 0), 0) << "the program ended";
  shoot(id, "after-keys");

  kill(program, SIGKILL);
  reap(program);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowWaitsTest, ::testing::Values(1, 2),
                         [](const auto &info) { return "scale" + std::to_string(info.param); });

}  // namespace
}  // namespace korvane::e2e
