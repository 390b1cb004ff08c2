/*
 * Checks how the UI module is chosen and loaded. i_load_ui prefers a graphical module in the
 * program's folder and answers 2, and falls back to the console module with answer 1 when that
 * module is not wanted, the program name is a console one, or the graphical module is broken. The
 * module trust check refuses files that others could change, and it names the file and the rule
 * broken. Each case clears global_gui before loading. Whatever the loader prints is captured from
 * stdout and compared exactly, including its \r line ends.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gui_fixture.h"
#include "platform/module_trust.h"

namespace {

namespace fs = std::filesystem;

// Holds one folder per fake module, for example recording/setupwin.so.
const std::string kFakes = KORVANE_FAKE_MODULES;

// A program path in the folder of one fake graphical module.
std::string program_in(const std::string &fake, const std::string &name = "korvaneinstaller") {
  // For example, program_in("null_table") gives KORVANE_FAKE_MODULES/null_table/korvaneinstaller,
  // so the loader looks in that fake's folder.
  return kFakes + "/" + fake + "/" + name;
}

// Captures stdout around the load so that a test can check both the answer and every line the
// loader printed.
int load(const std::string &program, int want_graphical, std::string &out) {
  ::testing::internal::CaptureStdout();
  const int rc = i_load_ui(program.c_str(), want_graphical);
  out = ::testing::internal::GetCapturedStdout();
  return rc;
}

TEST_F(GuiTest, GraphicalModuleFirstThenConsole) {
  std::string out;
  // An answer of 2 means the graphical module was taken, and ui_module is then the handle the
  // loader keeps for it.
  ASSERT_EQ(load(program_in("recording"), 1, out), 2) << out;
  ASSERT_TRUE(global_gui);
  // Only the recording module exports fake_calls, so finding it shows which module filled
  // global_gui.
  auto calls = reinterpret_cast<const char *(*)()>(dlsym(ui_module, "fake_calls"));
  ASSERT_TRUE(calls);
  EXPECT_EQ(i_message_box("hi"), 7);
  EXPECT_EQ(i_show_readme("r.txt", nullptr), 1);
  // Each wrapper call reaches the module once, in order and with its text, so the whole record
  // compares against one literal.
  EXPECT_STREQ(calls(), "message(hi);show_readme(r.txt);");

  // Not wanted, or a console program name: only the console module.
  for (const auto &[name, want] : std::vector<std::pair<std::string, int>>{
           {"korvaneinstaller", 0},
           {"KorvaneInstaller_Console", 1},
           {"korvaneinstaller_console2", 1}}) {
    // Cleared before every load so that the checks below see the table this load set, not the one
    // left by the previous round.
    global_gui = nullptr;
    // Console names match regardless of case and with a trailing suffix, as
    // KorvaneInstaller_Console and korvaneinstaller_console2 show, and a want of 0 has the same
    // effect.
    EXPECT_EQ(load(program_in("recording", name), want, out), 1) << name;
    ASSERT_TRUE(global_gui);
    // The console module has no fake_calls, yet its table still fills init_application.
    EXPECT_EQ(dlsym(ui_module, "fake_calls"), nullptr) << name;
    EXPECT_TRUE(global_gui->init_application);
  }
}

TEST_F(GuiTest, BrokenGraphicalModulesFallBackToConsole) {
  // Each broken module makes the loader print exactly one line, ending in \r with no \n, before it
  // falls back with answer 1.
  struct Case { const char *fake; const char *line; } cases[] = {
      {"no_symbol", "Could not find symbol get_ui_module in module\r"},
      {"null_table", "get_ui_module() failed\r"},
  };
  for (const auto &c : cases) {
    global_gui = nullptr;
    std::string out;
    EXPECT_EQ(load(program_in(c.fake), 1, out), 1) << c.fake;
    EXPECT_EQ(out, c.line);
  }
  // One that loads but cannot start: the caller sees slot 12 answer 0.
  global_gui = nullptr;
  std::string out;
  // Loading init_fails still succeeds, so it is taken as graphical; its failure shows only when
  // the caller runs init_application.
  ASSERT_EQ(load(program_in("init_fails"), 1, out), 2);
  EXPECT_EQ(global_gui->init_application(nullptr, nullptr), 0);
}

TEST_F(GuiTest, ModuleFilesMustBeSafe) {
  const std::string copy = dir_ + "/setupwin.so";
  fs::copy_file(kFakes + "/recording/setupwin.so", copy);
  // Writable by all, the copy is refused and the error line is printed; back at 0644, the same
  // file loads.
  chmod(copy.c_str(), 0666);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(i_try_load(copy.c_str()), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Error loading '" + copy + "': MacOSX Could Not Load\r\n");
  chmod(copy.c_str(), 0644);
  void *handle = i_try_load(copy.c_str());
  EXPECT_NE(handle, nullptr);
  // A missing file is no error; a missing module is no module.
  ::testing::internal::CaptureStdout();
  // A missing file and an unknown module name both give nothing, and neither prints a line.
  EXPECT_EQ(i_try_load((dir_ + "/none.so").c_str()), nullptr);
  EXPECT_EQ(i_load_ui_module(program_in("recording").c_str(), "nosuchmodule"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The one trust check for every module file (UI modules and package.so): what
// is planted or loosened is refused with the rule it breaks, and the loader's
// own complaint names the file.
TEST_F(GuiTest, TrustCheckRefusesWhatOthersCouldChange) {
  const std::string good = dir_ + "/good.so";
  fs::copy_file(kFakes + "/recording/setupwin.so", good);
  chmod(good.c_str(), 0755);
  // Each copy differs from good.so only in its mode, so a refusal can come only from that mode.
  const auto make = [&](const std::string &name, mode_t mode) {
    const std::string p = dir_ + "/" + name;
    fs::copy_file(good, p);
    chmod(p.c_str(), mode);
    return p;
  };
  const std::string link = dir_ + "/link.so", fifo = dir_ + "/fifo.so", junk = dir_ + "/junk.so";
  fs::create_symlink(good, link);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::ofstream(junk) << "not a library";
  chmod(junk.c_str(), 0644);
  // The reason always starts with the path and a colon. Where why_end is set, the whole text is
  // fixed; for junk.so only the prefix is checked, because the rest is the dynamic loader's own
  // message.
  struct Case { std::string path; std::string why_end; } cases[] = {
      {make("group.so", 0775), ": writable by group or others"},
      {make("other.so", 0757), ": writable by group or others"},
      {link, ": not a regular file"},
      {fifo, ": not a regular file"},
      {dir_, ": not a regular file"},
      {dir_ + "/missing.so", ": No such file or directory"},
      {junk, ""},
  };
  // If opening the FIFO blocked, SIGALRM would end the process after 20 seconds instead of letting
  // the run hang; alarm(0) below cancels it.
  alarm(20);  // a FIFO must not hang the check
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(korvane::load_trusted_module(c.path, why), nullptr);
    EXPECT_EQ(why.rfind(c.path + ":", 0), 0u) << why;
    if (!c.why_end.empty()) EXPECT_EQ(why, c.path + c.why_end);
  }
  alarm(0);
  // Only root can give a file to another owner, so this case runs only as root, with an owner that
  // is neither root nor the effective user.
  if (geteuid() == 0) {
    const std::string foreign = make("foreign.so", 0755);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_EQ(korvane::load_trusted_module(foreign, why), nullptr);
    EXPECT_EQ(why, foreign + ": not owned by root or the effective user");
  }
  std::string why;
  // The unchanged 0755 copy passes and exports get_ui_module; it is closed because no table is
  // taken from it.
  void *handle = korvane::load_trusted_module(good, why);
  ASSERT_NE(handle, nullptr) << why;
  EXPECT_NE(dlsym(handle, "get_ui_module"), nullptr);
  dlclose(handle);
}

// InstallPath from etc/korvane/installer.xml under the test root leads the loader to search that
// path's bin folder, even for the bare program name "prog".
TEST_F(GuiTest, InstallPathFromDatabaseIsSearched) {
  fs::create_directories(dir_ + "/etc/korvane");
  fs::create_directories(dir_ + "/inst/bin");
  std::ofstream(dir_ + "/etc/korvane/installer.xml")
      << "<Installer><InstallPath>" << dir_ << "/inst</InstallPath></Installer>";
  fs::copy_file(kFakes + "/recording/setupwin.so", dir_ + "/inst/bin/setupwin.so");
  global_gui = nullptr;
  EXPECT_EQ(i_load_ui_module("prog", "setupwin"), 1);
  EXPECT_NE(dlsym(ui_module, "fake_calls"), nullptr);
}

TEST(ProgramPath, ProcSelfExe) {
  // The result names this test binary, not "fallback", so the path comes from the running
  // executable; the caller frees it.
  char *path = i_program_path("fallback");
  ASSERT_TRUE(path);
  EXPECT_TRUE(std::string(path).ends_with("/test_gui"));
  std::free(path);
}

}  // namespace
