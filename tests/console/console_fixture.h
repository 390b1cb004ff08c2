// The real console module, driven with standard input and output on pipes.
#pragma once

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "i_globals.h"
#include "i_gui.h"

// Loads setuptty.so once for the process.
inline i_gui_functions *console_table() {
  static i_gui_functions *table = [] {
    i_gui_functions *saved = global_gui;
    global_gui = nullptr;
    const std::string program = std::string(KORVANE_OUT_DIR) + "/korvaneinstaller_console";
    i_gui_functions *t = i_load_ui(program.c_str(), 0) == 1 ? global_gui : nullptr;
    global_gui = saved;
    return t;
  }();
  return table;
}

// Runs fn with `input` on standard input (then end of input) and answers
// everything it wrote to standard output.
template <typename Fn>
std::string over_pipes(const std::string &input, Fn fn) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "pipe failed";
  std::thread feeder([&] {
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
  });
  std::string captured;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) captured.append(buf, static_cast<size_t>(n));
  });
  std::fflush(stdout);
  const int saved_in = dup(0), saved_out = dup(1);
  dup2(in[0], 0);
  dup2(out[1], 1);
  close(in[0]);
  close(out[1]);
  __fpurge(stdin);
  clearerr(stdin);
  fn();
  std::fflush(stdout);
  dup2(saved_out, 1);
  dup2(saved_in, 0);
  close(saved_out);
  close(saved_in);
  __fpurge(stdin);
  clearerr(stdin);
  feeder.join();
  reader.join();
  close(out[0]);
  return captured;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui = console_table();
    ASSERT_TRUE(gui) << "setuptty.so did not load";
    char tmpl[] = "/tmp/korvane_con_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    setenv("KORVANE_ROOT", dir_.c_str(), 1);
    setenv("TEMP", dir_.c_str(), 1);
    global_gui = gui;
  }
  void TearDown() override {
    global_gui = nullptr;
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  i_gui_functions *gui = nullptr;
  std::string dir_;
};

// Takes a malloc'ed answer.
inline std::string take(char *answer) {
  std::string s = answer ? answer : "(null)";
  std::free(answer);
  return s;
}

// How many times `needle` occurs in `text`.
inline int count_of(const std::string &text, const std::string &needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}
