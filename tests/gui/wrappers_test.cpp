/*
 * Checks the i_* wrappers around the module table in global_gui. With no table they answer 0 or
 * NULL and log a NO GUI CONFIGURED line. The quiet level decides which message and status-bar
 * calls reach the table. K_cleanup_automated shows the finish notice only for exit code 0. The
 * fake slots append to the shared calls string, which each case clears first, and the log is read
 * back from the fixture's installdebug.txt.
 */
#include <cstring>
#include <string>

#include "gui_fixture.h"

namespace {

std::string calls;
int box(const char *t) { calls += std::string("box:") + t + ";"; return 7; }
// Serves both as init and as update, so the record holds the text and the number, as in bar:go3;.
int bar(const char *t, int p) { calls += "bar:" + std::string(t) + std::to_string(p) + ";"; return 5; }
int nobar() { calls += "destroy;"; return 5; }
int cleanup(int) {
  // Prints to stderr because EXPECT_EXIT runs the exit in a child process and matches only that
  // child's stderr.
  std::fputs("cleanup called\n", stderr);
  return 1;
}
int box_to_stderr(const char *t) {
  std::fprintf(stderr, "shown[%s]\n", t);
  return 1;
}

TEST_F(GuiTest, WithoutModuleEveryWrapperAnswersSafelyAndLogs) {
  // The plain message box logs its text before the NO GUI CONFIGURED line, hence the extra hello
  // line at the start.
  EXPECT_EQ(i_message_box("hello"), 0);
  EXPECT_EQ(i_yesno_box("q?", nullptr, nullptr), 0);
  EXPECT_EQ(i_textentry_box("name", "d", 0, 0), nullptr);
  EXPECT_EQ(i_init_statusbar("s1", 0), 0);
  EXPECT_EQ(i_update_statusbar("s2", 1), 0);
  EXPECT_EQ(i_destroy_statusbar(), 0);
  EXPECT_EQ(i_directory_browser("dir", "", 1), nullptr);
  EXPECT_EQ(i_file_browser("file", "", nullptr, 1), nullptr);
  EXPECT_EQ(i_show_eula("text"), 0);
  EXPECT_EQ(i_show_readme("r", nullptr), 0);
  EXPECT_EQ(log(),
            "hello\r\nNO GUI CONFIGURED (message): hello\r\n"
            "NO GUI CONFIGURED (yesno): q?\r\n"
            "NO GUI CONFIGURED (textentry): name\r\n"
            "NO GUI CONFIGURED (init_statusbar): s1\r\n"
            "NO GUI CONFIGURED (update_statusbar): s2\r\n"
            "NO GUI CONFIGURED (destroy_statusbar)\r\n"
            "NO GUI CONFIGURED (directory_browser): dir\r\n"
            "NO GUI CONFIGURED (file_browser): file\r\n"
            "NO GUI CONFIGURED (show_eula)\r\n"
            "NO GUI CONFIGURED (show_readme)\r\n");
  // A null list with a count of 3 still answers 1.
  EXPECT_EQ(i_free_urls(nullptr, 3), 1);
  char **urls = static_cast<char **>(std::malloc(2 * sizeof(char *)));
  urls[0] = strdup("a");
  urls[1] = strdup("b");
  EXPECT_EQ(i_free_urls(urls, 2), 1);
}

TEST_F(GuiTest, QuietLevelRules) {
  // Only four slots are filled; every other slot is null, and the yesno check at the end relies on
  // that.
  i_gui_functions table{};
  table.message_box = box;
  table.init_statusbar = bar;
  table.update_statusbar = bar;
  table.destroy_statusbar = nobar;
  global_gui = &table;
  calls.clear();

  // A message is shown when its level is above the quiet level (quiet 0 with level 1, quiet 1 with
  // level 2). Otherwise it answers 1 and records nothing.
  struct Case { int quiet; int level; int want; const char *shown; } cases[] = {
      {0, 1, 7, "box:note;"}, {1, 1, 1, ""}, {1, 2, 7, "box:note;"}, {2, 2, 1, ""}, {3, 2, 1, ""},
  };
  for (const auto &c : cases) {
    calls.clear();
    i_globals.quiet = c.quiet;
    EXPECT_EQ(i_message_box_quiet(c.level, "note"), c.want) << c.quiet << "/" << c.level;
    EXPECT_EQ(calls, c.shown) << c.quiet << "/" << c.level;
  }
  // Status bar: shown up to quiet level 2, above that answered 1 silently.
  calls.clear();
  i_globals.quiet = 2;
  EXPECT_EQ(i_init_statusbar("go", 3), 5);
  EXPECT_EQ(i_update_statusbar("go", 4), 5);
  EXPECT_EQ(i_destroy_statusbar(), 5);
  EXPECT_EQ(calls, "bar:go3;bar:go4;destroy;");
  // Saved to show that status-bar calls silenced at quiet level 3 add nothing to the log.
  const std::string before = log();
  calls.clear();
  i_globals.quiet = 3;
  EXPECT_EQ(i_init_statusbar("go", 3), 1);
  EXPECT_EQ(i_update_statusbar("go", 4), 1);
  EXPECT_EQ(i_destroy_statusbar(), 1);
  EXPECT_EQ(calls, "");
  EXPECT_EQ(log(), before);
  // The message box ignores the quiet level and logs first.
  EXPECT_EQ(i_message_box("always"), 7);
  EXPECT_EQ(calls, "box:always;");
  EXPECT_TRUE(log().ends_with("always\r\n"));
  // A table without the slot is a missing module for that wrapper.
  EXPECT_EQ(i_yesno_box("q", "a", "b"), 0);
  EXPECT_TRUE(log().ends_with("NO GUI CONFIGURED (yesno): q\r\n"));
}

TEST_F(GuiTest, OrderlyExitShowsFinishNoticeOnlyOnSuccess) {
  static i_gui_functions table{};
  table.message_box = box_to_stderr;
  table.cleanup = cleanup;
  global_gui = &table;
  const std::string notice = dir_ + "/notice.txt";
  std::ofstream(notice) << "All done";
  // finish_notice is a non-const char*, so the path is cast; notice outlives every use below.
  i_globals.finish_notice = const_cast<char *>(notice.c_str());
  // With exit code 0 the notice file's text goes through message_box before cleanup; with code 3
  // only cleanup runs.
  EXPECT_EXIT(K_cleanup_automated(0), ::testing::ExitedWithCode(0),
              "shown\\[All done\\]\ncleanup called");
  EXPECT_EXIT(K_cleanup_automated(3), ::testing::ExitedWithCode(3), "^cleanup called\n$");
  const std::string missing = dir_ + "/missing.txt";
  i_globals.finish_notice = const_cast<char *>(missing.c_str());
  // A missing notice file is still reported through message_box, with a fixed text in place of the
  // contents.
  EXPECT_EXIT(K_cleanup_automated(0), ::testing::ExitedWithCode(0),
              "shown\\[Finish Notice File does not exist\\]\ncleanup called");
  i_globals.quiet = 2;
  // Quiet level 2 suppresses the notice, but cleanup still runs.
  EXPECT_EXIT(K_cleanup_automated(0), ::testing::ExitedWithCode(0), "^cleanup called\n$");
  i_globals.finish_notice = nullptr;
  global_gui = nullptr;
  // With no table and no notice, the exit still ends with code 0.
  EXPECT_EXIT(K_cleanup_automated(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
