// The real program in a window on a virtual X server with a window manager,
// worked from outside as a user works it: keys through xdotool, windows
// found by their titles, screenshots of the screen. The preloaded driver,
// when asked, only watches and logs what the window shows.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/graphical/virtual_display.h"
#include "tests/graphical/x_input.h"

namespace korvane::e2e {

class WindowSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/import",
                             VirtualDisplay::kWindowManager})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  }

  std::string xdotool(const std::vector<std::string> &args) { return e2e::xdotool(display_, args); }
  void keys(const std::string &names) { press_keys(display_, names); }
  std::vector<unsigned long> windows(const std::string &title) {
    return windows_titled(display_, title);
  }
  // Whether a window with exactly this title is on the screen, waited for.
  bool shown(const std::string &title, bool wanted = true) {
    for (int i = 0; i < 60; ++i) {
      if (windows(title).empty() != wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The window manager's list in a property of the root window, or of a
  // window: the ids, or the atom names.
  std::vector<std::string> property(const std::string &name, unsigned long window = 0) {
    RunOptions o;
    o.env.push_back("DISPLAY=" + display_);
    std::vector<std::string> args = {"-notype"};
    if (window) {
      args.insert(args.end(), {"-id", std::to_string(window)});
    } else {
      args.push_back("-root");
    }
    args.push_back(name);
    const std::string out = run("/usr/bin/xprop", args, o).out;
    std::vector<std::string> items;
    std::size_t at = out.find_first_of("#=");
    if (at == std::string::npos) return items;
    std::istringstream list(out.substr(at + 1));
    for (std::string item; std::getline(list, item, ',');) {
      item.erase(0, item.find_first_not_of(" \n"));
      item.erase(item.find_last_not_of(" \n") + 1);
      if (item.rfind("0x", 0) == 0) item = std::to_string(std::stoul(item, nullptr, 16));
      if (!item.empty()) items.push_back(item);
    }
    return items;
  }
  // The whole screen, into `shots_` (a folder of the build) as
  // "<prefix>-scale<N>-<name>.png".
  void shoot(const std::string &name) {
    RunOptions o;
    o.env.push_back("DISPLAY=" + display_);
    std::filesystem::create_directories(shots_);
    const std::string file =
        shots_ + "/" + prefix_ + "scale" + std::to_string(scale_) + "-" + name + ".png";
    run("/usr/bin/import", {"-window", "root", file}, o);
  }

  // Starts the installed program in a window on the display; with `watch`
  // the preloaded driver logs where the keyboard focus is and what the
  // window shows. With `memory_mb` the program may use no more memory than
  // that: the sanitizer's own limit where it runs (its shadow does not fit
  // an address-space limit), else an address-space limit.
  pid_t start_window(const std::string &watch = "", int memory_mb = 0) {
    RunOptions o = options();
    if (!cwd_.empty()) o.cwd = cwd_;
    o.env.push_back("DISPLAY=" + display_);
    o.env.push_back("QT_QPA_PLATFORM=xcb");
    o.env.push_back("QT_SCALE_FACTOR=" + std::to_string(scale_));
    std::string asan = "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0";
    std::string program = root() + "/opt/korvaneinstaller/korvaneinstaller";
    std::vector<std::string> args;
#if defined(__SANITIZE_ADDRESS__)
    if (memory_mb) asan += ":hard_rss_limit_mb=" + std::to_string(memory_mb);
#else
    if (memory_mb) {
      args = {"--as=" + std::to_string(static_cast<long long>(memory_mb) << 20), "--", program};
      program = "/usr/bin/prlimit";
    }
#endif
    o.env.push_back(asan);
    if (!watch.empty()) {
      o.env.push_back(std::string("LD_PRELOAD=") + KORVANE_WINDOW_DRIVER);
      o.env.push_back("KORVANE_DRIVER_WATCH=1");
      o.env.push_back("KORVANE_DRIVER_OUT=" + watch);
    }
    return start(program, args, o);
  }
  // Esc asks the quit question and Alt+Y answers it: the program ends with 0.
  void quit_by_keys(pid_t program) {
    keys("Escape");
    EXPECT_TRUE(shown("Are you sure you want to quit?"));
    keys("alt+y");
    EXPECT_TRUE(shown("Korvane Installer", false));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Only if it is still there; SIGKILL, since a run that waits in a step
    // ignores TERM and the test would wait for ever.
    kill(program, SIGKILL);
    EXPECT_EQ(reap(program), 0);
  }
  // Waits until the line the driver last logged with this start ("focus: ")
  // is `start` + `wanted`; answers the last such line's rest.
  std::string last_logged(const std::string &log, const std::string &start,
                          const std::string &wanted, int tenths = 50) {
    std::string last;
    for (int i = 0; i < tenths; ++i) {
      std::istringstream lines(read_file(log));
      for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) last = line.substr(start.size());
      if (last == wanted) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
  }
  std::string focus_on(const std::string &log, const std::string &wanted) {
    return last_logged(log, "focus: ", wanted);
  }

  std::string display_;
  std::string cwd_;  // the program's working folder, when not the test's own
  int scale_ = 1;
  std::string shots_;
  std::string prefix_;
};

}  // namespace korvane::e2e
