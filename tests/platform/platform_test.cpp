#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/c_boundary.h"
#include "platform/elevation.h"
#include "platform/locked_file.h"
#include "platform/path_checks.h"
#include "platform/printable_text.h"
#include "platform/paths.h"
#include "platform/regular_file_open.h"

namespace fs = std::filesystem;

TEST(Paths, RootPrefixFromEnvironment) {
  struct Case { const char *root; const char *expect; } cases[] = {
      {nullptr, "/etc/korvane/installer.xml"},
      {"", "/etc/korvane/installer.xml"},
      {"/tmp/r", "/tmp/r/etc/korvane/installer.xml"},
      {"/tmp/r/", "/tmp/r/etc/korvane/installer.xml"},
      {"/", "/etc/korvane/installer.xml"},
  };
  for (const auto &c : cases) {
    if (c.root) setenv("KORVANE_ROOT", c.root, 1); else unsetenv("KORVANE_ROOT");
    EXPECT_EQ(korvane::rooted_path(korvane::kInstallerXml), c.expect) << (c.root ? c.root : "(unset)");
  }
  unsetenv("KORVANE_ROOT");
}

TEST(PathChecks, RelativeNames) {
  struct Case { const char *path; bool safe; } cases[] = {
      {"a/b", true}, {"a..b/c", true}, {"..a", true}, {"", false}, {"/etc/passwd", false},
      {"..", false}, {"a/../b", false}, {"a/..", false}, {"../a", false}, {"a//b", true},
  };
  for (const auto &c : cases) EXPECT_EQ(korvane::is_safe_relative_path(c.path), c.safe) << c.path;
}

// One rule for every name that must stay a file in its folder; a name that
// also ends a URL keeps off what would change the URL.
TEST(PathChecks, PlainFileNames) {
  using korvane::PlainNameUse;
  struct Case { std::string name; bool file, url; } cases[] = {
      {"server-1.2.3.radiv", true, true}, {"..a", true, true}, {"a b%20", true, true},
      {"", false, false}, {".", false, false}, {"..", false, false}, {"a/b", false, false},
      {"/", false, false}, {"a\nb", false, false}, {"a\rb", false, false}, {std::string("a\0b", 3), false, false},
      {"a\x7f", false, false}, {"a\\b", true, false}, {"a?x=1", true, false}, {"a#top", true, false},
      {"\xc3\xa9t\xc3\xa9", true, true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(korvane::is_plain_file_name(c.name), c.file) << c.name;
    EXPECT_EQ(korvane::is_plain_file_name(c.name, PlainNameUse::kFileAndUrl), c.url) << c.name;
  }
}

// Names on a terminal or in the log: C0, DEL and C1 controls (as UTF-8, or as
// a byte of their own outside any UTF-8 sequence) become one '?' each; every
// other character stays, UTF-8 whose later bytes are 0x80..0x9f and Latin-1
// letters too.
TEST(PrintableText, ControlCharactersAreFoundAndReplaced) {
  struct Case { std::string text, shown, shown_in_lines; bool control; } cases[] = {
      {"Demo Server", "Demo Server", "Demo Server", false},
      {"a\x1b[2Jb", "a?[2Jb", "a?[2Jb", true},
      {"a\tb\r\n", "a?b??", "a\tb\r\n", true},
      {std::string("a\0b", 3), "a?b", "a?b", true},
      {"x\x7f", "x?", "x?", true},
      {"\xc2\x9b" "31mred", "?31mred", "?31mred", true},       // U+009B, the 8-bit CSI
      {"\xc2\x80\xc2\x9f", "??", "??", true},                  // U+0080 and U+009F
      {"\x9b" "31m", "?31m", "?31m", true},                    // the same as a byte of its own
      {"\x85\x9f", "??", "??", true},
      {"\xc0\x9b", "\xc0?", "\xc0?", true},                    // an overlong form is no sequence
      {"\xc2\x1b", "\xc2?", "\xc2?", true},
      {"\xc2\xa0\xc3\xa9t\xc3\xa9", "\xc2\xa0\xc3\xa9t\xc3\xa9", "\xc2\xa0\xc3\xa9t\xc3\xa9", false},
      {"\xc5\x9b \xd1\x80 \xe2\x80\x9b \xf0\x9f\x98\x80", "\xc5\x9b \xd1\x80 \xe2\x80\x9b \xf0\x9f\x98\x80",
       "\xc5\x9b \xd1\x80 \xe2\x80\x9b \xf0\x9f\x98\x80", false},
      {"Caf\xe9 \xa0\xff", "Caf\xe9 \xa0\xff", "Caf\xe9 \xa0\xff", false},  // Latin-1
      {"\xe2\x80", "\xe2?", "\xe2?", true},                    // cut short: its 0x80 stands alone
      // Direction and separator marks and the other format characters, each
      // as one '?', and their neighbours (U+200A, U+2010, U+2027, U+202F,
      // U+2065, U+2070) kept.
      {"\xe2\x80\x8e\xe2\x80\x8f", "??", "??", true},          // U+200E, U+200F
      {"a\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "a?????", "a?????", true},
      {"\xe2\x81\xa6x\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "?x???", "?x???", true},  // U+2066..9
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a?b?", "a?b?", true},  // U+2028, U+2029
      {"\xd8\x9c" "a\xd8\x9c", "?a?", "?a?", true},           // U+061C, the Arabic letter mark
      {"\xd8\x9b\xd8\x9d\xd8\x8c", "\xd8\x9b\xd8\x9d\xd8\x8c", "\xd8\x9b\xd8\x9d\xd8\x8c", false},  // U+061B, U+061D, U+060C
      {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xb0",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xb0",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xb0", false},
      // U+200B..U+200D, U+2060, U+206A, U+FEFF, U+180E, U+00AD, U+0600, U+E0041
      {"\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0\xe2\x81\xaa", "?????", "?????", true},
      {"a\xef\xbb\xbf" "b\xe1\xa0\x8e" "c\xc2\xad" "d\xd8\x80" "e\xf3\xa0\x81\x81", "a?b?c?d?e?", "a?b?c?d?e?",
       true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(korvane::printable(c.text), c.shown) << c.text;
    EXPECT_EQ(korvane::printable(c.text, true), c.shown_in_lines) << c.text;
    EXPECT_EQ(korvane::holds_control_character(c.text), c.control) << c.text;
  }
}

// Install paths are refused when they are not UTF-8; the message shows the
// stray bytes as '?'.
TEST(PrintableText, Utf8AndItsShownForm) {
  struct Case { std::string text; bool utf8; std::string shown; } cases[] = {
      {"/opt/caf\xc3\xa9", true, "/opt/caf\xc3\xa9"},
      {"/opt/caf\xe9", false, "/opt/caf?"},
      {"/opt/\xc3", false, "/opt/?"},                        // cut short
      {"/opt/\xed\xa0\x80", false, "/opt/???"},              // a surrogate
      {"/opt/\xf0\x9f\x98\x80\x1b", true, "/opt/\xf0\x9f\x98\x80?"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(korvane::is_utf8(c.text), c.utf8) << c.text;
    EXPECT_EQ(korvane::printable(c.text, false, true), c.shown) << c.text;
  }
}

TEST(LockedFile, SecondOpenFailsAndLinksAreRefused) {
  fs::path dir = fs::temp_directory_path() / ("korvane-lock-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string target = (dir / "f").string(), err;
  int fd = korvane::open_locked(target.c_str(), O_WRONLY | O_CREAT, 0600, err);
  ASSERT_GE(fd, 0) << err;
  ASSERT_EQ(write(fd, "abc", 3), 3);
  // Another open file description cannot take the lock, and its O_TRUNC must
  // not empty the file the holder is writing.
  int fd2 = korvane::open_locked(target.c_str(), O_WRONLY | O_TRUNC, 0600, err);
  EXPECT_EQ(fd2, -1);
  EXPECT_EQ(fs::file_size(target), 3u);
  close(fd);
  // Once the lock is free, O_TRUNC empties the file.
  fd2 = korvane::open_locked(target.c_str(), O_WRONLY | O_TRUNC, 0600, err);
  ASSERT_GE(fd2, 0) << err;
  EXPECT_EQ(fs::file_size(target), 0u);
  close(fd2);
  fs::create_symlink(target, dir / "link");
  EXPECT_EQ(korvane::open_locked((dir / "link").c_str(), O_WRONLY, 0600, err), -1);
  fs::remove_all(dir);
}

// Whatever is planted at a path in a shared folder, the open answers at once:
// only a regular file (ours, when asked) comes back, as a blocking descriptor.
TEST(RegularFileOpen, PlantedThingsAreRefusedWithoutBlocking) {
  char tmpl[] = "/tmp/regopen-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/file") << "x";
  std::ofstream(dir + "/foreign") << "x";
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown((dir + "/foreign").c_str(), 65534, 65534), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
  fs::create_symlink(dir + "/file", dir + "/link");
  fs::create_directory(dir + "/dir");
  using korvane::FileOwner;
  struct Case { const char *name; int flags; FileOwner owner; int err; } cases[] = {
      {"file", O_WRONLY | O_APPEND, FileOwner::kUs, 0},
      {"new", O_WRONLY | O_CREAT, FileOwner::kUs, 0},
      {"fifo", O_WRONLY | O_CREAT, FileOwner::kUs, ENXIO},  // no reader: would block
      {"fifo", O_RDWR, FileOwner::kAnyone, EINVAL},
      {"fifo", O_RDONLY, FileOwner::kAnyone, EINVAL},        // no writer: would block
      {"link", O_WRONLY, FileOwner::kAnyone, ELOOP},
      {"dir", O_RDONLY, FileOwner::kAnyone, EINVAL},
      {"foreign", O_WRONLY, FileOwner::kUs, root ? EPERM : 0},
      {"foreign", O_WRONLY, FileOwner::kAnyone, 0},
  };
  alarm(20);  // a hang ends the test instead of CI
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    errno = 0;
    const int fd = korvane::open_regular_nofollow(AT_FDCWD, (dir + "/" + c.name).c_str(), c.flags, 0600, c.owner);
    if (c.err) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.err);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
  }
  alarm(0);
  // Locked opens (archives, downloads) go through the same check.
  std::string why;
  EXPECT_EQ(korvane::open_locked((dir + "/fifo").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644, why), -1);
  EXPECT_EQ(why, std::strerror(EINVAL));
  fs::remove_all(dir);
}

// An exception reaching the C surface becomes the failure answer with its
// reason; nothing escapes.
TEST(CBoundary, ExceptionsBecomeFailureWithTheirReason) {
  struct Case { std::function<int()> body; int result; const char *message; } cases[] = {
      {[] { return 7; }, 7, "untouched"},
      {[]() -> int { throw std::bad_alloc(); }, 0, "out of memory"},
      {[]() -> int { std::vector<int> v; return v.at(3); }, 0, nullptr},  // the library's own text
      {[]() -> int { throw std::runtime_error("disk on fire"); }, 0, "disk on fire"},
      {[]() -> int { throw 42; }, 0, "unknown error"},
  };
  for (const auto &c : cases) {
    char err[64] = "untouched";
    EXPECT_EQ(korvane::at_c_boundary(err, sizeof err, 0, c.body), c.result);
    if (c.message) EXPECT_STREQ(err, c.message);
    else EXPECT_NE(std::string(err).find("range"), std::string::npos) << err;
  }
  // Pointers answer none; the reason goes to the reporter; buffers are cut.
  std::string seen;
  EXPECT_EQ(korvane::at_c_boundary(
                nullptr, []() -> char * { throw std::runtime_error("why"); },
                [&](const std::string &why) { seen = why; }),
            nullptr);
  EXPECT_EQ(seen, "why");
  char small[4];
  EXPECT_EQ(korvane::at_c_boundary(small, sizeof small, -1, []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_STREQ(small, "out");
  korvane::at_c_boundary(nullptr, 0, 0, []() -> int { throw std::bad_alloc(); });  // no buffer: no write
}

// The tool gets the password in its environment only, and sudo is told to
// keep that one variable; without a password the command is what it was.
// pkexec clears the environment, so a password is refused before it starts.
TEST(Elevation, PasswordTravelsInTheToolsEnvironmentOnly) {
  const fs::path dir = fs::temp_directory_path() / ("korvane-elev-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string record = (dir / "record").string();
  for (const char *name : {"sudo", "pkexec"}) {
    std::ofstream((dir / name).string())
        << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >" << record
        << "\necho \"env=${KORVANE_HANDED_PASSWORD-unset}\" >>" << record << "\nexit 3\n";
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  auto recorded = [&] {
    std::ifstream in(record);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(record);
    return all;
  };
  const std::string sudo = (dir / "sudo").string(), pkexec = (dir / "pkexec").string();
  const std::string password = "pw with $pace";
  std::string err;
  EXPECT_TRUE(korvane::can_hand_over_secret(sudo));
  EXPECT_FALSE(korvane::can_hand_over_secret(pkexec));

  EXPECT_EQ(korvane::run_elevated(sudo, "/prog", {"-q", "-I"}, &password, err), 3) << err;
  EXPECT_EQ(recorded(), "[--preserve-env=KORVANE_HANDED_PASSWORD]\n[--]\n[/prog]\n[-q]\n[-I]\n"
                        "env=pw with $pace\n");
  EXPECT_EQ(std::getenv("KORVANE_HANDED_PASSWORD"), nullptr) << "set in this process";

  // A variable this process inherited is never passed on by itself.
  setenv("KORVANE_HANDED_PASSWORD", "stale", 1);
  EXPECT_EQ(korvane::run_elevated(sudo, "/prog", {"-q"}, nullptr, err), 3) << err;
  EXPECT_EQ(recorded(), "[--]\n[/prog]\n[-q]\nenv=unset\n");
  EXPECT_EQ(korvane::run_elevated(pkexec, "/prog", {"-q"}, nullptr, err), 3) << err;
  EXPECT_EQ(recorded(), "[/prog]\n[-q]\nenv=unset\n");

  // The reading side takes it once and leaves nothing behind.
  EXPECT_EQ(korvane::take_handed_password(), std::optional<std::string>("stale"));
  EXPECT_EQ(std::getenv("KORVANE_HANDED_PASSWORD"), nullptr);
  EXPECT_EQ(korvane::take_handed_password(), std::nullopt);

  err.clear();
  EXPECT_EQ(korvane::run_elevated(pkexec, "/prog", {"-q"}, &password, err), -1);
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(fs::exists(record)) << "pkexec was started";
  fs::remove_all(dir);
}
