/*
 * Shared helpers for the radiv tests: TempDirTest gives each test a fresh mkdtemp folder and
 * clears the StatusLog record, deleting the folder after a pass and keeping it after a failure.
 * payload builds an archive body, and compressed_archive puts a 48-byte header with any declared
 * size in front of its bzip2 form, so tests can craft archives the writer would never make.
 */
#include "radiv_test_util.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace radiv_test {

std::vector<std::pair<std::string, int>> StatusLog::calls;

int StatusLog::record(const char *text, int percent) {
  calls.emplace_back(text, percent);
  return 1;
}

void TempDirTest::SetUp() {
  const char *base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/radiv_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  StatusLog::calls.clear();
}

void TempDirTest::TearDown() {
  if (HasFailure()) {
    std::printf("kept test folder: %s\n", dir_.c_str());
    return;
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(dir_, ec);
}

void write_file(const std::string &path, const std::string &content, mode_t mode) {
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  ::chmod(path.c_str(), mode);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists_nofollow(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string payload(const std::vector<std::pair<std::string, std::string>> &entries) {
  std::string out;
  for (const auto &[name, data] : entries) {
    out += name;
    out += '\0';
    // The length is cut to 32 bits and written high byte first, so 300 becomes 00 00 01 2C.
    const auto n = static_cast<uint32_t>(data.size());
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out += data;
  }
  return out;
}

std::string bzip2(const std::string &data) {
  // Size plus a hundredth plus 700 bytes leaves room for input that bzip2 grows instead of
  // shrinking.
  std::string out(data.size() + data.size() / 100 + 700, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char *>(data.data()),
                                     static_cast<unsigned>(data.size()), 9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

std::string bunzip2(const std::string &data) {
  // Output is capped at 1 MiB, and anything larger fails the check.
  std::string out(1 << 20, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, const_cast<char *>(data.data()),
                                       static_cast<unsigned>(data.size()), 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

std::string compressed_archive(const std::string &body, uint64_t declared) {
  std::string header(48, '\0');
  const std::string number = std::to_string(declared);
  // Digits start at offset 16 and the zero bytes after them end the number, so 11 gives exactly
  // the bytes the format test checks.
  header.replace(16, number.size(), number);
  return header + bzip2(body);
}

}  // namespace radiv_test
