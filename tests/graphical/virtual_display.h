// An Xvfb of its own on a display number nobody uses, with a window manager
// when one is installed (focus and stacking then work as on a desktop); both
// are stopped by their pids.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/program_run.h"

namespace korvane::e2e {

class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string &screen = "1024x768x24") {
    for (int n = 73; n < 99 && xvfb_ <= 0; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
      const std::string display = ":" + std::to_string(n);
      xvfb_ = start("/usr/bin/Xvfb", {display, "-screen", "0", screen, "-nolisten", "tcp"},
                    RunOptions{});
      for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Two tests may pick one free number at once: the display is ours only
      // when the lock Xvfb took names our Xvfb.
      if (access(socket.c_str(), F_OK) == 0 && lock_holder(lock) == xvfb_) {
        name_ = display;
      } else {
        stop(xvfb_);
      }
    }
    if (!name_.empty() && access(kWindowManager, X_OK) == 0) {
      RunOptions o;
      o.env.push_back("DISPLAY=" + name_);
      wm_ = start(kWindowManager, {}, o);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  ~VirtualDisplay() {
    stop(wm_);
    stop(xvfb_);
  }
  const std::string &name() const { return name_; }
  bool managed() const { return wm_ > 0; }

  static constexpr const char *kWindowManager = "/usr/bin/openbox";

 private:
  static pid_t lock_holder(const std::string &lock) {
    std::ifstream in(lock);
    long pid = -1;
    return in >> pid ? pid_t(pid) : -1;
  }
  static void stop(pid_t &pid) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      reap(pid);
    }
    pid = -1;
  }
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string name_;
};

}  // namespace korvane::e2e
