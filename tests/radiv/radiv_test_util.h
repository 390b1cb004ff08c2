// Helpers of the archive tests: a private folder per test, files, and
// archives built byte by byte.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "radiv.h"

namespace radiv_test {

// A fresh folder per test, removed on success and kept (path printed) on
// failure.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string dir_;
};

void write_file(const std::string &path, const std::string &content, mode_t mode = 0644);
std::string read_file(const std::string &path);
bool exists_nofollow(const std::string &path);

// Payload bytes of (stored name, data) entries.
std::string payload(const std::vector<std::pair<std::string, std::string>> &entries);
// A compressed archive: the 48-byte header with `declared`, then bzip2 of body.
std::string compressed_archive(const std::string &body, uint64_t declared);
std::string bzip2(const std::string &data);
std::string bunzip2(const std::string &data);

// Records every status call.
struct StatusLog {
  static std::vector<std::pair<std::string, int>> calls;
  static int record(const char *text, int percent);
};

}  // namespace radiv_test
