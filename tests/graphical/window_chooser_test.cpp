// The folder chooser of the real program's window, on Xvfb with a window
// manager, worked as a user works it through xdotool: Next, Have Disk, a
// folder below the one the chooser shows typed or picked with the mouse, and
// chosen by Alt+O, Return or a click on Choose. The chooser shows the
// program's working folder, which holds an offline list of its own, inside a
// folder of 40 entries (as a home folder is): the list loaded must be the
// chosen folder's every time. The working folder also holds `ch` among 20
// other folders, and `ch` nine folders p0_0 ... p400_400, each with an
// offline directory shown/set/disk below it: a path typed at full speed
// there passes through rows that share its prefix. The preloaded driver only
// watches and logs where the chooser's button and names are and what the
// window shows; the screenshots stay in the build folder.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/graphical/window_session.h"

namespace korvane::e2e {
namespace {

class WindowChooser : public WindowSession, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WindowSession::SetUp();
    if (IsSkipped()) return;
    shots_ = KORVANE_SCREENSHOT_DIR;
    prefix_ = "chooser-";
    self_install();
    namespace fs = std::filesystem;
    fs::create_directories(shown_folder());
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(write_text(home() + "/note-" + std::to_string(i) + ".txt", "note\n"));
    // The folder shown has a list of its own; the folders below it the demo's.
    ASSERT_TRUE(write_text(shown_folder() + "/offline_licenses.xml",
        "<?xml version=\"1.0\"?>\n<LicenseList><License><id>901</id><group_id>0</group_id>"
        "<ts>0</ts><product>shown-list</product><display_name>Shown List</display_name>"
        "<opsys>MacOSX-ppc</opsys><compname></compname>"
        "<max_release_version>1.0.0</max_release_version>"
        "<max_beta_version>1.0.0</max_beta_version>"
        "<official_release_version>1.0.0</official_release_version>"
        "<install_dep></install_dep><osexts></osexts><files><file version=\"1.0.0\">"
        "shown-list-1.0.0.marc</file></files></License></LicenseList>\n"));
    for (const std::string &to : {shown_folder() + "/disk", shown_folder() + "/set/disk", deep_disk()}) {
      fs::create_directories(fs::path(to).parent_path());
      fs::copy(offline(), to, fs::copy_options::recursive);
    }
    // Every other folder on the way has the shown folder's list.
    for (int i = 0; i < 18; ++i) fs::create_directories(shown_folder() + "/other" + std::to_string(i));
    for (const char *a : {"0", "40", "400"})
      for (const char *b : {"0", "40", "400"}) {
        const std::string disk = shown_folder() + "/ch/p" + a + "_" + b + "/shown/set/disk";
        if (disk == deep_disk()) continue;
        fs::create_directories(disk);
        fs::copy_file(shown_folder() + "/offline_licenses.xml", disk + "/offline_licenses.xml");
      }
    cwd_ = shown_folder();
    scale_ = GetParam();
    display = std::make_unique<VirtualDisplay>(scale_ == 1 ? "1280x1024x24" : "2560x2048x24");
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display->managed()) << "the window manager did not start";
    display_ = display->name();
    std::filesystem::create_directories(root() + "/watch");
  }
  void TearDown() override {
    if (program_ > 0) {
      kill(program_, SIGKILL);
      reap(program_);
    }
  }

  std::string home() const { return root() + "/home"; }
  std::string shown_folder() const { return home() + "/korvane"; }
  std::string log() const { return root() + "/watch/driver.log"; }
  std::string deep_disk() const { return shown_folder() + "/ch/p400_400/shown/set/disk"; }

  // Where the chooser the driver logged last has `name` (its button's text
  // or a name it lists), as "X Y"; empty when it is not there. Qt lists a
  // folder's names before it sorts them: a place counts once the same line
  // has stood for half a second.
  std::string place_of(const std::string &name) {
    std::string seen;
    for (int i = 0; i < 50; ++i) {
      const std::string chooser = last_logged(log(), "chooser: ", "", 1);
      const std::string key = " | " + name + " at ";
      const std::size_t at = chooser.find(key);
      if (at != std::string::npos && chooser == seen) {
        std::string xy = chooser.substr(at + key.size());
        xy = xy.substr(0, xy.find(' '));
        xy[xy.find(',')] = ' ';
        return xy;
      }
      seen = chooser;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return "";
  }
  // The product names of the list the window shows, once it shows one.
  std::string loaded_rows() {
    std::string rows;
    for (int i = 0; i < 50 && rows.empty(); ++i) {
      rows = last_logged(log(), "rows: ", "", 1);
      if (rows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return rows;
  }
  // Next and Have Disk in a newly started window; the chooser is open.
  void open_chooser() {
    program_ = start_window(root() + "/watch");
    ASSERT_TRUE(shown("Korvane Installer"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    keys("alt+n");
    keys("alt+h");
    ASSERT_TRUE(shown("Select directory"));
  }
  // Chosen by a click on Choose or by keys.
  void choose(const std::string &how) {
    if (how == "click") {
      click_on("Ch&oose");
      // A click beside the open list of completions only closes the list;
      // the user clicks again.
      if (!shown("Select directory", false)) click_on("Ch&oose");
    } else {
      keys(how);
    }
  }
  // The offline list the window loaded: nothing installed but the installer,
  // so the list asks whether to install every product, and No. Then Exit.
  void expect_demo_list_then_quit(const std::string &shot) {
    ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?")) << read_file(log());
    EXPECT_TRUE(windows("Select directory").empty());
    keys("Tab Return");
    ASSERT_TRUE(shown("Korvane Installer: Question Yes/No?", false));
    const std::string rows = loaded_rows();
    EXPECT_NE(rows.find("Demo Agent"), std::string::npos) << rows << "\n" << read_file(log());
    EXPECT_EQ(rows.find("Shown List"), std::string::npos) << rows;
    shoot(shot);
    quit_by_keys(program_);
    program_ = -1;
  }
  void click_on(const std::string &name) {
    const std::string xy = place_of(name);
    ASSERT_FALSE(xy.empty()) << name << " is not in the chooser: " << read_file(log());
    std::istringstream split(xy);
    std::string x, y;
    split >> x >> y;
    // No --sync: it waits for ever when the pointer is there already.
    xdotool({"mousemove", x, y, "sleep", "0.3", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }

  std::unique_ptr<VirtualDisplay> display;
  pid_t program_ = -1;
};

TEST_P(WindowChooser, HaveDiskReadsTheFolderTypedOrPicked) {
  struct Case {
    const char *name;
    std::string typed;  // empty: "disk" picked with the mouse
    const char *choose;  // "click": on Choose; else the keys
    bool at_scale_2;     // also at scale 2, where each way of choosing is tried once
  };
  const std::string one_down = shown_folder() + "/disk";
  const Case cases[] = {
      {"typed-alt-o", one_down, "alt+o", true},
      {"typed-return", one_down, "Return", false},
      {"typed-click", one_down, "click", false},
      {"typed-two-down", shown_folder() + "/set/disk", "Return", true},
      {"picked-click", "", "click", true},
      {"picked-alt-o", "", "alt+o", false},
  };
  for (const Case &c : cases) {
    if (scale_ == 2 && !c.at_scale_2) continue;
    SCOPED_TRACE(c.name);
    open_chooser();
    if (c.typed.empty()) {
      click_on("disk");
    } else {
      xdotool({"type", "--delay", "60", c.typed});  // a loaded X server drops faster keys
      ASSERT_EQ(last_logged(log(), "field: ", "fileNameEdit = '" + c.typed + "'"),
                "fileNameEdit = '" + c.typed + "'") << read_file(log());
    }
    shoot(std::string(c.name) + "-before");
    choose(c.choose);
    expect_demo_list_then_quit(std::string(c.name) + "-loaded");
  }
}

// The path typed with no delay between keys, through `ch`, p400_40 and
// p400_400 (rows of the folders shown on the way that share its prefix):
// while it is typed, Qt's selection handler may write the names of those
// rows into the field. The folder typed is read every time, whichever way it
// is chosen.
TEST_P(WindowChooser, HaveDiskReadsAPathTypedAtFullSpeed) {
  const int tries = scale_ == 1 ? 4 : 1;
  for (const std::string how : {"Return", "alt+o", "click"}) {
    for (int i = 0; i < tries; ++i) {
      SCOPED_TRACE(how + ", try " + std::to_string(i + 1));
      open_chooser();
      xdotool({"type", "--delay", "0", deep_disk()});
      ASSERT_EQ(last_logged(log(), "field: ", "fileNameEdit = '" + deep_disk() + "'"),
                "fileNameEdit = '" + deep_disk() + "'") << read_file(log());
      const std::string name = "full-speed-" + how + "-" + std::to_string(i + 1);
      if (i == 0) shoot(name + "-before");
      choose(how);
      // Return while the list of completions is open only closes the list;
      // the user presses it again.
      if (how == "Return" && !windows("Select directory").empty()) keys("Return");
      expect_demo_list_then_quit(name + "-loaded");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowChooser, ::testing::Values(1, 2));

}  // namespace
}  // namespace korvane::e2e
