/*
 * Tests i_read_file, i_write_file, i_copy_file and i_search_and_replace in temporary folders. On
 * success, a read returns a heap buffer with a NUL after the data and its length. On failure, it
 * returns null with length 0 and an errno-style message cut to the caller's buffer; read_back
 * checks both rules on every call. Writes to /dev/full must fail. A sysfs attribute whose reported
 * size exceeds its content must fail as a short read.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "installer_common.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Reads through i_read_file; "" and the message on failure.
std::string read_back(const std::string &path, std::string *message = nullptr) {
  char err[256] = "";
  // len starts non-zero so a failing read that leaves it unchanged is caught.
  size_t len = 99;
  char *data = i_read_file(path.c_str(), &len, err, sizeof err);
  if (message) *message = err;
  if (!data) {
    EXPECT_EQ(len, 0u);
    return "";
  }
  // One NUL past len lets callers treat text data as a C string.
  EXPECT_EQ(data[len], '\0');
  std::string text(data, len);
  std::free(data);
  return text;
}

}  // namespace

TEST(FileIo, WriteAndReadRoundTripBinary) {
  TempFolder t;
  // An embedded NUL and CRLF check byte-exact writing; the trailing // on the read path is
  // accepted.
  const std::string bytes("a\0b\r\n", 5);
  char err[64] = "";
  EXPECT_EQ(i_write_file((t / "f").c_str(), bytes.data(), bytes.size(), err, sizeof err), 1) << err;
  EXPECT_EQ(read_back(t / "f//"), bytes);
  // A shorter second write leaves only x, so the file is truncated, not overwritten in place.
  EXPECT_EQ(i_write_file((t / "f").c_str(), "x", 1, err, sizeof err), 1) << "truncates";
  EXPECT_EQ(read_back(t / "f"), "x");
}

TEST(FileIo, FailuresCarryMessages) {
  TempFolder t;
  std::string message;
  struct Case { const char *path; const char *message; } reads[] = {
      {nullptr, "invalid path"},
      {"/nonexistent-korvane/x", "No such file or directory"},
  };
  for (const auto &c : reads) {
    char err[64] = "";
    size_t len = 7;
    EXPECT_EQ(i_read_file(c.path, &len, err, sizeof err), nullptr);
    EXPECT_STREQ(err, c.message);
    EXPECT_EQ(len, 0u);
  }

  char err[64] = "";
  EXPECT_EQ(i_write_file(nullptr, "x", 1, err, sizeof err), 0);
  EXPECT_STREQ(err, "invalid path");
  // /dev/full takes no byte: the write must fail, not report success.
  EXPECT_EQ(i_write_file("/dev/full", "x", 1, err, sizeof err), 0);
  EXPECT_STREQ(err, "No space left on device");
  // The message is cut to the caller's buffer.
  char tiny[4] = "zzz";
  EXPECT_EQ(i_write_file("/dev/full", "x", 1, tiny, sizeof tiny), 0);
  // A 4-byte buffer keeps three characters plus the terminator.
  EXPECT_STREQ(tiny, "No ");
}

TEST(FileIo, ShortReadFails) {
  // A sysfs attribute reports a size of one page but holds a short text.
  const char *attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat st;
  if (stat(attribute, &st) != 0 || st.st_size == 0) GTEST_SKIP() << "no sysfs attribute to read";
  std::string message;
  EXPECT_EQ(read_back(attribute, &message), "");
  EXPECT_NE(message.find("short read"), std::string::npos) << message;
}

TEST(FileIo, CopyMakesParentsAndReportsFailure) {
  TempFolder t;
  write_text(t / "src", "payload");
  EXPECT_EQ(i_copy_file((t / "src").c_str(), (t / "a/b/dst").c_str()), 1);
  EXPECT_EQ(read_text(t / "a/b/dst"), "payload");
  EXPECT_EQ(i_copy_file((t / "missing").c_str(), (t / "dst2").c_str()), 0);
  EXPECT_FALSE(fs::exists(t / "dst2"));
  EXPECT_EQ(i_copy_file((t / "src").c_str(), "/dev/full"), 0);
}

TEST(SearchAndReplace, ReplacesEveryOccurrenceOnce) {
  TempFolder t;
  struct Case { const char *before, *search, *replace, *after; } cases[] = {
      {"ab-ab", "ab", "abab", "abab-abab"},  // replacements are not rescanned
      {"no match here", "zz", "y", "no match here"},
      {"aaa", "aa", "b", "ba"},
      {"x=1\nx=1\n", "x=1", nullptr, "\n\n"},
      {"", "a", "b", ""},
  };
  for (const auto &c : cases) {
    write_text(t / "f", c.before);
    char err[64] = "";
    EXPECT_EQ(i_search_and_replace((t / "f").c_str(), c.search, c.replace, err, sizeof err), 1) << err;
    EXPECT_EQ(read_text(t / "f"), c.after) << c.before;
  }
  // Empty and null search text are both refused and leave the file untouched.
  for (const char *empty : {"", static_cast<const char *>(nullptr)}) {
    write_text(t / "f", "abc");
    char err[64] = "";
    EXPECT_EQ(i_search_and_replace((t / "f").c_str(), empty, "x", err, sizeof err), 0);
    EXPECT_STREQ(err, "empty search text");
    EXPECT_EQ(read_text(t / "f"), "abc");
  }
  char err[64] = "";
  EXPECT_EQ(i_search_and_replace((t / "missing").c_str(), "a", "b", err, sizeof err), 0);
  EXPECT_STREQ(err, "No such file or directory");
}
