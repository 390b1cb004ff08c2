// The real program in a window on a virtual X server (Xvfb): an offline
// install driven through the window by a preloaded driver, with screenshots
// checked and kept in the build folder; and the console fallback on a
// machine without a display.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QSet>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/graphical/virtual_display.h"

namespace korvane::e2e {
namespace {

int distinct_colours(const QImage &image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y) & 0xffffff);
  return static_cast<int>(seen.size());
}

int pixels_of(const QImage &image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) == (colour.rgb() & 0xffffff)) ++n;
  return n;
}

class WindowProgramTest : public ProgramTest {
 protected:
  std::string window_program() const { return root() + "/opt/korvaneinstaller/korvaneinstaller"; }
};

TEST_F(WindowProgramTest, InstallsADemoProductThroughTheWindow) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  self_install();
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  const std::string shots = std::string(KORVANE_SCREENSHOT_DIR);
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  RunOptions o = options();
  o.env.push_back("DISPLAY=" + display.name());
  o.env.push_back("QT_QPA_PLATFORM=xcb");
  o.env.push_back(std::string("LD_PRELOAD=") + KORVANE_WINDOW_DRIVER);
  o.env.push_back("KORVANE_DRIVER_OUT=" + shots);
  o.env.push_back("KORVANE_DRIVER_OFFLINE=" + offline());
  o.env.push_back("KORVANE_DRIVER_PRODUCT=Demo Agent");
  // The driver is not built with the sanitizers and comes first; the font
  // library's caches are the only leaks let through.
  o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1");
  o.env.push_back(std::string("LSAN_OPTIONS=suppressions=") + KORVANE_SOURCE_DIR + "/tests/graphical/lsan.supp");
  o.limit = std::chrono::milliseconds(120000);
  const RunResult r = run(window_program(), {}, o);
  const std::string log = read_file(shots + "/driver.log");
  ASSERT_EQ(r.status, 0) << r.out << "\n--- driver ---\n" << log;

  // The steps the window went through, and the product installed.
  for (const char *step : {"welcome: Next", "login: Have Disk", "directory chooser: Select directory",
                           "products: ", "version choice", "package successfully installed",
                           "after: Installed",
                           "box: Are you sure you want to quit?"}) {
    EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
  }
  EXPECT_NE(log.find("readme: Demo Agent 1.0.0"), std::string::npos) << log;
  EXPECT_NE(log.find("readme shown, active: yes"), std::string::npos) << log;
  EXPECT_EQ(count(installer_xml(), "<product>demo-agent</product>"), 1) << installer_xml();

  // Screenshots: the window's size, not blank, the table's status colours.
  const QImage welcome(QString::fromStdString(shots + "/welcome.png"));
  const QImage products(QString::fromStdString(shots + "/products.png"));
  const QImage dialog(QString::fromStdString(shots + "/dialog.png"));
  const QImage after(QString::fromStdString(shots + "/after.png"));
  for (const QImage *image : {&welcome, &products, &dialog, &after}) {
    ASSERT_FALSE(image->isNull()) << log;
    EXPECT_GE(image->width(), 250);
    EXPECT_GE(image->height(), 100);
    EXPECT_GT(distinct_colours(*image), 20) << "a blank screenshot";
  }
  EXPECT_GT(pixels_of(products, QColor(247, 201, 201)), 500);  // not installed rows
  EXPECT_GT(pixels_of(products, QColor(202, 237, 195)), 100);  // the installer, current
  // The installed row turned from red to green.
  EXPECT_GT(pixels_of(after, QColor(202, 237, 195)), pixels_of(products, QColor(202, 237, 195)));
  EXPECT_LT(pixels_of(after, QColor(247, 201, 201)), pixels_of(products, QColor(247, 201, 201)));
}

TEST_F(WindowProgramTest, FallsBackToTheConsoleWithoutADisplay) {
  self_install();
  RunOptions o = options();
  // No display of any kind for this run.
  o.env.push_back("DISPLAY=");
  o.env.push_back("WAYLAND_DISPLAY=");
  o.env.push_back("QT_QPA_PLATFORM=");
  const RunResult r = run(window_program(), unattended("-I", "demo-server"), o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 1) << installer_xml();
  EXPECT_EQ(r.out.find("could not connect to display"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace korvane::e2e
