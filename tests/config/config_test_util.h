// A private folder per test and small helpers for configuration files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config_merger.h"

// Gives each test a private folder and points TEMP and KORVANE_ROOT at it, then restores them in
// TearDown.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/config_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The debug log and every fixed path go to the test's folder.
    for (const char *name : {"TEMP", "KORVANE_ROOT"}) {
      const char *v = std::getenv(name);
      // Stores the earlier value, or its absence, so TearDown can set it back or unset it.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::setenv(name, dir_.c_str(), 1);
    }
  }
  void TearDown() override {
    for (const auto &[name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    // A failing test keeps its folder and prints its path so the files can be inspected.
    if (!HasFailure()) std::filesystem::remove_all(dir_);
    else std::printf("kept test folder: %s\n", dir_.c_str());
  }
  // Overwrites any earlier file of that name and returns its full path.
  std::string file(const std::string &name, const std::string &content) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  static std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads `content` as a file and answers the entries (owned by the test).
  K_config_entry *parse(const std::string &content) {
    char err[256] = "";
    // Every parse writes to in.conf, so each call replaces the previous input.
    K_config_entry *c = K_config_read(file("in.conf", content).c_str(), err, sizeof err);
    EXPECT_NE(c, nullptr) << err;
    return c;
  }
  static std::string text(K_config_entry *c) {
    size_t len = 0;
    char *s = K_config_write_str(&len, c);
    // A null writer result is shown as "(null)" so tests can tell it from empty text.
    std::string out = s ? std::string(s, len) : std::string("(null)");
    std::free(s);
    return out;
  }
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
