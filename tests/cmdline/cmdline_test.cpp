/*
 * Drives i_installer_read_cmdline through gtest with an argv built the way a process receives it.
 * It then checks four things: what the parser leaves in the shared i_globals record, the error
 * text it writes, the message boxes it shows, and the saved argument list it keeps. Before each
 * test, the fixture points KORVANE_ROOT and TEMP at a fresh temporary directory and clears
 * POSIXLY_CORRECT. It also installs a GUI table whose only hook records texts into shown, and
 * zeroes i_globals after freeing its strings. TearDown undoes all of this. Table-driven tests
 * reset the globals before every case, because every parse writes into that one record.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i_globals.h"
#include "i_gui.h"

namespace {

// Filled only by record_box, and cleared in SetUp so that each test sees just its own boxes.
std::vector<std::string> shown;  // message boxes, in order

// Installed as the message_box hook. A null text is kept as an empty string so later comparisons
// never read through null, and every box answers 1.
int record_box(const char *text) {
  shown.emplace_back(text ? text : "");
  return 1;
}

// Frees the nine string fields before zeroing so repeated parses in one test do not leak. The
// memset then gives the all-zero record that NoArgumentsLeavesRecordZero compares against.
void reset_globals() {
  i_globals_t &g = i_globals;
  for (char *s : {g.product, g.username, g.password, g.offline_dir, g.offline_prefix, g.exec_after,
                  g.begin_prompt, g.finish_notice, g.install_path})
    std::free(s);
  std::memset(&g, 0, sizeof g);
}

// argv as a process gets it: writable strings.
struct Args {
  // Puts the program name first, as argv[0] is at run time. argv points into the strings' own
  // buffers so the parser can rewrite them in place, which the password test checks. storage must
  // not grow after this, or those pointers would dangle.
  explicit Args(std::vector<std::string> words) : storage(std::move(words)) {
    storage.insert(storage.begin(), "korvaneinstaller");
    for (auto &w : storage) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  // Counts the program name but not the trailing nullptr.
  int argc() const { return static_cast<int>(storage.size()); }
  std::vector<std::string> storage;
  std::vector<char *> argv;
};

class CmdlineTest : public ::testing::Test {
 protected:
  // TEMP and KORVANE_ROOT are aimed at a directory that TearDown removes. POSIXLY_CORRECT is
  // cleared so options after operands are still scanned. The table is value-initialised so every
  // hook except message_box stays null.
  void SetUp() override {
    char tmpl[] = "/tmp/korvane_cmd_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    setenv("KORVANE_ROOT", dir_.c_str(), 1);
    setenv("TEMP", dir_.c_str(), 1);
    unsetenv("POSIXLY_CORRECT");
    table_ = {};
    table_.message_box = record_box;
    global_gui = &table_;
    shown.clear();
    reset_globals();
  }
  // Unhooks the table before the member it points to is destroyed.
  void TearDown() override {
    global_gui = nullptr;
    reset_globals();
    std::system(("rm -rf " + dir_).c_str());
  }
  // args_ keeps argv alive after the call so a test can inspect what the parser rewrote. err_ is
  // emptied so text from an earlier case cannot survive a call that writes none.
  int parse(std::vector<std::string> words) {
    args_ = std::make_unique<Args>(std::move(words));
    err_[0] = '\0';
    return i_installer_read_cmdline(args_->argc(), args_->argv.data(), err_, sizeof err_);
  }

  std::string dir_;
  i_gui_functions table_{};
  std::unique_ptr<Args> args_;
  char err_[255];
};

// Turns null into (null) so an unset string field compares like any other.
std::string str(const char *s) { return s ? s : "(null)"; }

TEST_F(CmdlineTest, NoArgumentsLeavesRecordZero) {
  EXPECT_EQ(parse({}), 1);
  const i_globals_t zero{};
  EXPECT_EQ(std::memcmp(&i_globals, &zero, sizeof zero), 0);
  EXPECT_EQ(i_global(), &i_globals);
  // i_globals_init answers 1 and sets running_from_installpath, starting from the zeroed record.
  EXPECT_EQ(i_globals_init(), 1);
  EXPECT_EQ(i_globals.running_from_installpath, 1);
}

TEST_F(CmdlineTest, AcceptedCases) {
  struct Case {
    std::vector<std::string> args;
    std::string (*get)();
    std::string want;
  };
  // Counting flags: -qq gives 2 and three -q give 3. A -q after an operand still counts, but after
  // -- it is an operand and quiet stays 0.
  auto q = [] { return std::to_string(i_globals.quiet); };
  // Covers value forms (=, attached, separate) and an abbreviated long option (--lic). A
  // non-numeric licence leaves license_id 0, and the later of two -P wins. The bundle -qqe gives
  // quiet 2 and accept_eulas 1, shown as 21. -l or -i on either side of an install path leaves
  // install_path null.
  const Case cases[] = {
      {{"-qq"}, q, "2"},
      {{"-q", "-q", "-q"}, q, "3"},
      {{"file.txt", "-q"}, q, "1"},
      {{"--", "-q"}, q, "0"},
      {{"--lic=7"}, [] { return std::to_string(i_globals.license_id); }, "7"},
      {{"-L12"}, [] { return std::to_string(i_globals.license_id); }, "12"},
      {{"-L", "13"}, [] { return std::to_string(i_globals.license_id); }, "13"},
      {{"--license=abc"}, [] { return std::to_string(i_globals.license_id); }, "0"},
      {{"--offline-prefix=x"}, [] { return str(i_globals.offline_prefix); }, "x"},
      {{"--product", "Prod", "-P", "Second"}, [] { return str(i_globals.product); }, "Second"},
      {{"-qqe"}, [] { return std::to_string(i_globals.quiet * 10 + i_globals.accept_eulas); }, "21"},
      {{"--install-path=/opt/x"}, [] { return str(i_globals.install_path); }, "/opt/x"},
      {{"--install-path=/opt/x", "-l"}, [] { return str(i_globals.install_path); }, "(null)"},
      {{"-l", "--install-path=/opt/x"}, [] { return str(i_globals.install_path); }, "(null)"},
      {{"-A", "/opt/x", "-i"}, [] { return str(i_globals.install_path); }, "(null)"},
      {{"-U"}, [] { return std::to_string(i_globals.action); }, "2"},
      {{"-I", "-G"}, [] { return std::to_string(i_globals.action); }, "6"},
      {{"-S"}, [] { return std::to_string(i_globals.action); }, "4"},
      {{"--install-package"}, [] { return std::to_string(i_globals.action); }, "5"},
      {{"-n", "-o"}, [] { return std::to_string(i_globals.source); }, "2"},
      {{"-V", "-B"}, [] { return std::to_string(i_globals.latest); }, "2"},
      {{"-s", "-r"}, [] { return std::to_string(i_globals.use_saved_credentials + i_globals.skip_readme); }, "2"},
      {{"-u", "me@x", "-d", "/off", "-x", "cmd", "-b", "b.txt", "-f", "f.txt"},
       [] {
         // Five fields are joined so one expected string checks that each value landed in its own
         // field.
         return str(i_globals.username) + str(i_globals.offline_dir) + str(i_globals.exec_after) +
                str(i_globals.begin_prompt) + str(i_globals.finish_notice);
       },
       "me@x/offcmdb.txtf.txt"},
  };
  for (const auto &c : cases) {
    // Each case starts from the zeroed record its expected value assumes; without this, counts
    // such as quiet would carry over from the previous case.
    reset_globals();
    std::string joined;
    for (const auto &a : c.args) joined += a + " ";
    // The joined arguments and err_ name the failing case.
    EXPECT_EQ(parse(c.args), 1) << joined << err_;
    EXPECT_EQ(c.get(), c.want) << joined;
  }
}

TEST_F(CmdlineTest, PosixlyCorrectStopsAtFirstOperand) {
  // With POSIXLY_CORRECT set, scanning stops at the first operand. The same arguments that set
  // quiet in AcceptedCases leave it 0 here.
  setenv("POSIXLY_CORRECT", "1", 1);
  EXPECT_EQ(parse({"file.txt", "-q"}), 1);
  EXPECT_EQ(i_globals.quiet, 0);
  unsetenv("POSIXLY_CORRECT");
}

TEST_F(CmdlineTest, FailuresNameTheArgument) {
  // Each failure returns 0 and quotes the argument as typed: an unknown letter anywhere in a
  // bundle reports the whole bundle, and --quiet=1 is refused. A value option at the end of argv,
  // alone or closing a bundle, reports a missing value instead.
  struct Case { std::vector<std::string> args; const char *msg; } cases[] = {
      {{"--u"}, "unrecognized option '--u'"},
      {{"-D", "x"}, "unrecognized option '-D'"},
      {{"-qD"}, "unrecognized option '-qD'"},
      {{"-Dq"}, "unrecognized option '-Dq'"},
      {{"file", "-Z"}, "unrecognized option '-Z'"},
      {{"--quiet=1"}, "unrecognized option '--quiet=1'"},
      {{"--nope"}, "unrecognized option '--nope'"},
      {{"-L"}, "missing value for option '-L'"},
      {{"-q", "-qL"}, "missing value for option '-qL'"},
      {{"--license"}, "missing value for option '--license'"},
  };
  for (const auto &c : cases) {
    reset_globals();
    EXPECT_EQ(parse(c.args), 0) << c.msg;
    EXPECT_STREQ(err_, c.msg);
  }
  // Failures write only to the caller's buffer and show no box.
  EXPECT_TRUE(shown.empty());
  // The message is cut to the caller's buffer.
  Args a({"--" + std::string(400, 'z')});
  char small[16];
  // A 16-byte buffer keeps the first 15 characters plus the terminator, giving "unrecognized op".
  EXPECT_EQ(i_installer_read_cmdline(a.argc(), a.argv.data(), small, sizeof small), 0);
  EXPECT_EQ(std::string(small), "unrecognized op");
}

TEST_F(CmdlineTest, VersionThenHelpShowsBothAndAnswers2) {
  // Both -v and -h show a box, version first, and the answer is 2 although --bogus is also
  // present.
  EXPECT_EQ(parse({"-v", "-h", "--bogus"}), 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Korvane Installer v1.0.20");
  // rfind at position 0 is a prefix test; the usage line carries the program name taken from
  // argv[0].
  EXPECT_EQ(shown[1].rfind("Usage: korvaneinstaller [-qelirnoUIsh] [-LPupdDxbfA=] \r\n\r\n", 0), 0u);
}

TEST_F(CmdlineTest, UsageTextExactly) {
  // With a null name the usage line reads "Usage:" followed by two spaces.
  i_installer_usage(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  const std::string &u = shown[0];
  EXPECT_EQ(u.rfind("Usage:  [-qelirnoUIsh] [-LPupdDxbfA=] \r\n\r\n-q|--quiet                 Perform", 0), 0u);
  EXPECT_NE(u.find("\r\n-D|--offline-prefix=       Prefix for offline_licenses.xml file. Only used if there is\r\n"
                   "                           more than one set of licenses on a single image on offline installs\r\n"),
            std::string::npos);
  EXPECT_NE(u.find("\r\n-A|--install-path=         Installation Path (cannot be used with -i or -l)\r\n"
                   "* = NOT YET IMPLEMENTED\r\n\r\n"
                   "Exit Status: Always returns 0 on success, and 1 on error.  Some other\r\n"
                   "             commands may return additional values\r\n\r\n"),
            std::string::npos);
  EXPECT_TRUE(u.ends_with("additional values\r\n\r\n"));
  int lines = 0;
  // Counts CRLF pairs, so 35 fixes the number of lines. The next check shows the first line feed
  // is preceded by a carriage return.
  for (size_t at = u.find("\r\n"); at != std::string::npos; at = u.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 35);
  EXPECT_EQ(u.find('\n'), u.find("\r\n") + 1);
}

// The saved arguments start the privileged copy, whose argv every user can
// read: the password options are left out, everything else is kept in order.
TEST_F(CmdlineTest, PasswordIsWipedFromArgvAndLeftOutOfTheSavedArguments) {
  // saved lists what should follow the program name once every password option is dropped. The
  // rest of a bundle, such as the -q of -qps3cret, stays.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> saved;  // after the program name
    std::string password;
  };
  const Case cases[] = {
      {{"--password=s3cret", "-q"}, {"-q"}, "s3cret"},
      {{"-p", "s3cret"}, {}, "s3cret"},
      {{"-ps3cret", "-I"}, {"-I"}, "s3cret"},
      {{"-qps3cret"}, {"-q"}, "s3cret"},
      {{"-qp", "s3cret", "-I"}, {"-q", "-I"}, "s3cret"},
      {{"--pass", "s3cret", "--product=a b"}, {"--product=a b"}, "s3cret"},
      {{"file", "-p", "first", "-u", "me", "--password=s3cret"}, {"file", "-u", "me"}, "s3cret"},
      // A value that looks like an option, and one equal to another argument.
      {{"-p", "-q", "-q"}, {"-q"}, "-q"},
      {{"-u", "same", "-p", "same"}, {"-u", "same"}, "same"},
      {{"--password="}, {}, ""},
      // After "--" nothing is an option: kept as given.
      {{"-ps3cret", "--", "-p", "x"}, {"--", "-p", "x"}, "s3cret"},
  };
  for (const Case &c : cases) {
    const std::string where = ::testing::PrintToString(c.args);
    reset_globals();
    ASSERT_EQ(parse(c.args), 1) << where;
    EXPECT_EQ(str(i_globals.password), c.password) << where;
    // Only s3cret cases are scanned, since a password such as -q or same legitimately appears
    // elsewhere. c_str() stops at the first NUL, so a password cut short by a NUL written into it
    // counts as gone.
    if (c.password == "s3cret") {
      for (const auto &w : args_->storage)
        EXPECT_EQ(std::string(w.c_str()).find("s3cret"), std::string::npos)
            << where << ": left in argv";
    }
    int argc = 0;
    // The count excludes the terminator; like argv, the list must end with nullptr at index argc.
    char *const *saved = i_cmdline_saved_argv(&argc);
    ASSERT_TRUE(saved) << where;
    std::vector<std::string> got(saved, saved + argc);
    std::vector<std::string> want{"korvaneinstaller"};
    want.insert(want.end(), c.saved.begin(), c.saved.end());
    EXPECT_EQ(got, want) << where;
    EXPECT_EQ(saved[argc], nullptr) << where;
  }
}

// The privileged copy gets the password in its environment: it counts as
// given on the command line, and is gone from the environment at once so that
// nothing the copy starts inherits it.
TEST_F(CmdlineTest, HandedOverPasswordIsTakenOnceAndRemoved) {
  const char *name = "KORVANE_HANDED_PASSWORD";
  // The variable is read as the password and removed during the parse, while -u still fills
  // username.
  setenv(name, "h4nded pass", 1);
  ASSERT_EQ(parse({"-q", "-u", "me"}), 1);
  EXPECT_EQ(str(i_globals.password), "h4nded pass");
  EXPECT_EQ(str(i_globals.username), "me");
  EXPECT_EQ(std::getenv(name), nullptr);

  // Taken even by a run whose command line fails, and only once.
  setenv(name, "h4nded", 1);
  // The variable is removed even by a parse that fails, so the following parse finds no password.
  reset_globals();
  EXPECT_EQ(parse({"--bogus"}), 0);
  EXPECT_EQ(std::getenv(name), nullptr);
  reset_globals();
  ASSERT_EQ(parse({"-q"}), 1);
  EXPECT_EQ(str(i_globals.password), "(null)");

  // An empty password is still a password.
  setenv(name, "", 1);
  reset_globals();
  // An empty value sets password to an empty string, not null.
  ASSERT_EQ(parse({}), 1);
  EXPECT_EQ(str(i_globals.password), "");
}

}  // namespace
