#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>

#include "gui_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kFakes = KORVANE_FAKE_MODULES;

// A program path in the folder of one fake graphical module.
std::string program_in(const std::string &fake, const std::string &name = "korvaneinstaller") {
  return kFakes + "/" + fake + "/" + name;
}

int load(const std::string &program, int want_graphical, std::string &out) {
  ::testing::internal::CaptureStdout();
  const int rc = i_load_ui(program.c_str(), want_graphical);
  out = ::testing::internal::GetCapturedStdout();
  return rc;
}

TEST_F(GuiTest, GraphicalModuleFirstThenConsole) {
  std::string out;
  ASSERT_EQ(load(program_in("recording"), 1, out), 2) << out;
  ASSERT_TRUE(global_gui);
  auto calls = reinterpret_cast<const char *(*)()>(dlsym(ui_module, "fake_calls"));
  ASSERT_TRUE(calls);
  EXPECT_EQ(i_message_box("hi"), 7);
  EXPECT_EQ(i_show_readme("r.txt", nullptr), 1);
  EXPECT_STREQ(calls(), "message(hi);show_readme(r.txt);");

  // Not wanted, or a console program name: only the console module.
  for (const auto &[name, want] : std::vector<std::pair<std::string, int>>{
           {"korvaneinstaller", 0},
           {"KorvaneInstaller_Console", 1},
           {"korvaneinstaller_console2", 1}}) {
    global_gui = nullptr;
    EXPECT_EQ(load(program_in("recording", name), want, out), 1) << name;
    ASSERT_TRUE(global_gui);
    EXPECT_EQ(dlsym(ui_module, "fake_calls"), nullptr) << name;
    EXPECT_TRUE(global_gui->init_application);
  }
}

TEST_F(GuiTest, BrokenGraphicalModulesFallBackToConsole) {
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
  ASSERT_EQ(load(program_in("init_fails"), 1, out), 2);
  EXPECT_EQ(global_gui->init_application(nullptr, nullptr), 0);
}

TEST_F(GuiTest, ModuleFilesMustBeSafe) {
  const std::string copy = dir_ + "/setupwin.so";
  fs::copy_file(kFakes + "/recording/setupwin.so", copy);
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
  EXPECT_EQ(i_try_load((dir_ + "/none.so").c_str()), nullptr);
  EXPECT_EQ(i_load_ui_module(program_in("recording").c_str(), "nosuchmodule"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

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
  char *path = i_program_path("fallback");
  ASSERT_TRUE(path);
  EXPECT_TRUE(std::string(path).ends_with("/test_gui"));
  std::free(path);
}

}  // namespace
