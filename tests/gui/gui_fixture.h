// A private root and debug log for the UI tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "i_globals.h"
#include "i_gui.h"

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvane_gui_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    setenv("KORVANE_ROOT", dir_.c_str(), 1);
    setenv("TEMP", dir_.c_str(), 1);
    saved_gui_ = global_gui;
    global_gui = nullptr;
    i_globals.quiet = 0;
    i_globals.finish_notice = nullptr;
  }
  void TearDown() override {
    global_gui = saved_gui_;
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  std::string log() const {
    std::ifstream in(dir_ + "/installdebug.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  i_gui_functions *saved_gui_ = nullptr;
};
