// Input and window lookups on a test's X display, through xdotool as a user
// would type and look: shared by the window tests.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_run.h"

namespace korvane::e2e {

inline std::string xdotool(const std::string &display, const std::vector<std::string> &args) {
  RunOptions o;
  o.env.push_back("DISPLAY=" + display);
  o.limit = std::chrono::milliseconds(10000);
  return run("/usr/bin/xdotool", args, o).out;
}

// Keys as xdotool names them, separated by blanks, pressed one by one; then
// a pause for the window to act on them.
inline void press_keys(const std::string &display, const std::string &names) {
  std::vector<std::string> args = {"key", "--delay", "150"};
  std::istringstream list(names);
  for (std::string name; list >> name;) args.push_back(name);
  xdotool(display, args);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// The visible windows with exactly this title.
inline std::vector<unsigned long> windows_titled(const std::string &display,
                                                 const std::string &title) {
  std::string pattern = "^";
  for (char c : title) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  pattern += "$";
  std::vector<unsigned long> ids;
  std::istringstream out(xdotool(display, {"search", "--onlyvisible", "--name", pattern}));
  for (unsigned long id; out >> id;) ids.push_back(id);
  return ids;
}

}  // namespace korvane::e2e
