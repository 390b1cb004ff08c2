/*
 * Tests where i_debugoutput_path places installdebug.txt and how i_debuglog writes to it;
 * KORVANE_ROOT points at a fresh TempFolder, and TEMP and TMP are cleared first. The folder is
 * taken from TEMP, then TMP, then var/tmp and tmp under the root, and the chosen folder is
 * created. A non-empty InstallPath in etc/korvane/installer.xml under the root moves the log to
 * var/log/korvaneinstaller. i_debuglog appends there. If the path is too long, or the entry is a
 * link, FIFO, directory or another user's file, the text goes to standard error. Several tests
 * change the files between calls to show that each call looks again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "installer_common.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A null value unsets the variable, so cases can tell unset from empty.
void set_or_unset(const char *name, const char *value) {
  if (value) setenv(name, value, 1); else unsetenv(name);
}

// Each test gets its own root prefix and a clean TEMP / TMP.
class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVANE_ROOT", root.path().c_str(), 1);
    unsetenv("TEMP");
    unsetenv("TMP");
  }
  // The returned string is heap memory the caller frees; null becomes (null) so a refused path can
  // be compared.
  std::string log_path() {
    char *p = i_debugoutput_path();
    std::string s = p ? p : "(null)";
    std::free(p);
    return s;
  }
  std::string xml_path() const { return root / "etc/korvane/installer.xml"; }
  void write_xml(const std::string &install_path) {
    fs::create_directories(root / "etc/korvane");
    // Padded values used below keep the file size equal across rewrites.
    write_text(xml_path(), "<Installer><InstallPath>" + install_path + "</InstallPath></Installer>");
  }
  // Gives installer.xml a fixed modification time, so that a rewrite in the
  // same clock tick still differs (or, on purpose, does not).
  void set_mtime(long seconds, long nanoseconds) {
    // Access and modification times get the same value.
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, xml_path().c_str(), times, 0), 0);
  }
  // A folder per fixture keeps one test's installer.xml and logs away from another's.
  TempFolder root;
};

}  // namespace

TEST_F(DebugLog, FallsBackThroughTempTmpVarTmpAndTmp) {
  const std::string temp = root / "temp", tmp = root / "tmp-env";
  // TEMP wins when set, and an empty TEMP falls through to TMP. With TMP empty too, var/tmp under
  // the root is used if it exists, otherwise tmp under the root, which is created.
  struct Case { const char *temp, *tmp; bool var_tmp_exists; std::string folder; } cases[] = {
      {temp.c_str(), tmp.c_str(), true, temp},
      {"", tmp.c_str(), true, tmp},
      {nullptr, "", true, root / "var/tmp"},
      {"", nullptr, false, root / "tmp"},
  };
  for (const auto &c : cases) {
    // var is removed first so whether var/tmp exists depends on the case alone.
    fs::remove_all(root / "var");
    if (c.var_tmp_exists) fs::create_directories(root / "var/tmp");
    set_or_unset("TEMP", c.temp);
    set_or_unset("TMP", c.tmp);
    EXPECT_EQ(log_path(), c.folder + "/installdebug.txt");
    EXPECT_TRUE(fs::is_directory(c.folder)) << "the chosen folder is made";
  }
}

TEST_F(DebugLog, InstallPathMovesTheLogAndChangesAreSeen) {
  const std::string fallback = root / "fallback", installed = root / "var/log/korvaneinstaller";
  setenv("TEMP", fallback.c_str(), 1);
  EXPECT_EQ(log_path(), fallback + "/installdebug.txt") << "no installer.xml";

  write_xml("/opt/korvane");
  // The folder does not depend on the InstallPath value; /opt/korvan2 below lands in the same
  // place.
  EXPECT_EQ(log_path(), installed + "/installdebug.txt");
  EXPECT_TRUE(fs::is_directory(installed));

  // Rewritten in place with the same size: only the modification time tells.
  write_xml("            ");
  // Twelve spaces are as long as /opt/korvane, and an InstallPath of only spaces counts as empty.
  set_mtime(1000, 1);
  EXPECT_EQ(log_path(), fallback + "/installdebug.txt") << "empty InstallPath";
  write_xml("/opt/korvan2");
  set_mtime(1000, 2);
  EXPECT_EQ(log_path(), installed + "/installdebug.txt") << "nanoseconds differ";
  // Same file, size and time: the earlier answer stands without a parse.
  write_xml("            ");
  // Spaces again, but with the same size and time the earlier installed answer is kept.
  set_mtime(1000, 2);
  EXPECT_EQ(log_path(), installed + "/installdebug.txt") << "cached";

  fs::remove(xml_path());
  EXPECT_EQ(log_path(), fallback + "/installdebug.txt") << "file gone";
  write_xml("/opt/korvane");
  EXPECT_EQ(log_path(), installed + "/installdebug.txt") << "file back";
  write_text(xml_path(), "<Installer><InstallPath>/opt</Installer>");
  // An unclosed InstallPath element falls back instead of keeping the previous answer.
  EXPECT_EQ(log_path(), fallback + "/installdebug.txt") << "unparsable";

  // Another root prefix is another installer.xml.
  TempFolder other;
  // The new root has no installer.xml, so the cached answer for the old root is not used.
  setenv("KORVANE_ROOT", other.path().c_str(), 1);
  EXPECT_EQ(log_path(), fallback + "/installdebug.txt");
}

TEST_F(DebugLog, AppendsTextUnchangedToAPrivateFile) {
  setenv("TEMP", root.path().c_str(), 1);
  // printf-style arguments; the text is written as given, and no line end is added.
  EXPECT_EQ(i_debuglog("%s(): %d\r\n", "src", 42), 1);
  EXPECT_EQ(i_debuglog("no line end"), 1);
  EXPECT_EQ(read_text(root / "installdebug.txt"), "src(): 42\r\nno line end");
  struct stat st;
  ASSERT_EQ(stat((root / "installdebug.txt").c_str(), &st), 0);
  // Only the owner may read or write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A path longer than 1023 characters is refused, not cut.
  std::string deep = root.path().string();
  while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
  setenv("TEMP", deep.c_str(), 1);
  EXPECT_EQ(log_path(), "(null)");
  // With no path available, i_debuglog still delivers the text, on standard error.
  testing::internal::CaptureStderr();
  i_debuglog("to stderr\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\r\n");
}

TEST_F(DebugLog, ControlCharactersOfNamesAreReplacedLineEndsStay) {
  setenv("TEMP", root.path().c_str(), 1);
  // An archive entry or product name that would clear a terminal showing the
  // log, ring its bell or overwrite the line.
  i_debuglog("extracting %s\r\n", "a\x1b[2Jb\ac\bd\x7f\xc2\x9b" "e\x9b" "f");
  i_debuglog("two\tcolumns\nnext\r\n");
  // Tab, bare LF and CRLF pass through unchanged.
  EXPECT_EQ(read_text(root / "installdebug.txt"),
            "extracting a?[2Jb?c?d??e?f\r\ntwo\tcolumns\nnext\r\n");
}

TEST_F(DebugLog, LinkedOrForeignLogFileGoesToStandardError) {
  setenv("TEMP", root.path().c_str(), 1);
  const std::string log = root / "installdebug.txt", victim = root / "victim";
  write_text(victim, "untouched");
  // The link's target must keep its contents while the text goes to standard error.
  fs::create_symlink(victim, log);
  testing::internal::CaptureStderr();
  i_debuglog("linked\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "linked\r\n");
  EXPECT_EQ(read_text(victim), "untouched");

  // A FIFO, with or without someone reading it, must not hang the installer.
  fs::remove(log);
  ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
  // SIGALRM's default action ends the process if opening the FIFO blocks.
  alarm(20);  // a hang ends the test instead of CI
  testing::internal::CaptureStderr();
  i_debuglog("fifo\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fifo\r\n");
  {
    // A non-blocking reader lets a writer open the FIFO; the text still goes to standard error,
    // and read returns 0 or -1 because nothing entered the pipe.
    const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    testing::internal::CaptureStderr();
    i_debuglog("read fifo\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "read fifo\r\n");
    char buf[16];
    EXPECT_LE(read(reader, buf, sizeof buf), 0);
    close(reader);
  }
  // Disarms the alarm once the FIFO cases are done.
  alarm(0);

  fs::remove(log);
  fs::create_directory(log);
  testing::internal::CaptureStderr();
  i_debuglog("directory\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "directory\r\n");
  fs::remove(log);

  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  write_text(log, "");
  // With the log owned by another user, the file stays empty and the line goes to standard error.
  ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  testing::internal::CaptureStderr();
  i_debuglog("foreign\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "foreign\r\n");
  EXPECT_EQ(read_text(log), "");
}

TEST_F(DebugLog, ChangesToTheLogBetweenLinesAreSeenOnTheNextLine) {
  const std::string folder = root / "logs", log = folder + "/installdebug.txt", victim = root / "victim";
  setenv("TEMP", folder.c_str(), 1);
  i_debuglog("one\r\n");
  fs::remove(log);
  i_debuglog("two\r\n");
  // The log is looked up on every call, so a deleted file is recreated at the same path.
  EXPECT_EQ(read_text(log), "two\r\n") << "a deleted log is made anew";

  fs::rename(folder, root / "moved");
  i_debuglog("three\r\n");
  EXPECT_EQ(read_text(log), "three\r\n") << "a moved folder is made anew";
  // The moved file keeps only two, so three was not written through anything opened earlier.
  EXPECT_EQ(read_text(root / "moved/installdebug.txt"), "two\r\n");

  write_text(victim, "untouched");
  fs::remove(log);
  // A link placed between two calls is noticed on the next line.
  fs::create_symlink(victim, log);
  testing::internal::CaptureStderr();
  i_debuglog("linked\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "linked\r\n");
  EXPECT_EQ(read_text(victim), "untouched");

  fs::remove(log);
  const std::string other = root / "other";
  setenv("TEMP", other.c_str(), 1);
  i_debuglog("elsewhere\r\n");
  // A changed TEMP takes effect on the next call, and the new folder is made.
  EXPECT_EQ(read_text(other + "/installdebug.txt"), "elsewhere\r\n") << "a new location";

  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  ASSERT_EQ(chown((other + "/installdebug.txt").c_str(), 65534, 65534), 0);
  testing::internal::CaptureStderr();
  i_debuglog("foreign\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "foreign\r\n");
  EXPECT_EQ(read_text(other + "/installdebug.txt"), "elsewhere\r\n");
}
