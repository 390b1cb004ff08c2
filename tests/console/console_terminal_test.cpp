// The console on real terminals: the progress bar drawn in tmux, and a
// password typed at a pseudo-terminal without echo.
#include <pty.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "console_fixture.h"

namespace {

// Reads the running program's path through /proc, so the tmux session can start this same test
// binary again with a filter.
std::string self_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Collects everything the command writes to standard output. If popen fails the answer is empty,
// and the command's exit status is ignored.
std::string run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Runs inside tmux (started by the test below); skipped otherwise.
TEST(ConsoleTerminal, DrawInsideTmux) {
  if (!std::getenv("KORVANE_TMUX_CHILD")) GTEST_SKIP() << "runs inside tmux only";
  i_gui_functions *gui = console_table();
  ASSERT_TRUE(gui);
  // Clears the screen and homes the cursor before writing MARK. The parent's capture then starts
  // at a known first row, even though gtest printed its own lines before.
  std::printf("\x1b[2J\x1b[HMARK\r\n");
  gui->init_statusbar("one\ntwo", 10);
  gui->update_statusbar("three", 50);
  gui->update_statusbar(nullptr, 60);
  std::printf("END");
  std::fflush(stdout);
  // Keeps the pane alive so the parent can still capture it. The parent kills the tmux server long
  // before these 30 seconds end.
  sleep(30);  // the parent reads the screen, then ends the session
}

TEST(ConsoleTerminal, ProgressBarRedrawsInPlaceInTmux) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux not installed";
  char tmpl[] = "/tmp/korvane_tmux_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl, sock = dir + "/sock";
  const std::string tmux = "tmux -S " + sock + " -f /dev/null ";
  // gtest's own lines go to the terminal too; the child clears the screen first.
  const std::string inner = "env KORVANE_TMUX_CHILD=1 KORVANE_ROOT=" + dir + " TEMP=" + dir + " " +
                            self_exe() + " --gtest_filter=ConsoleTerminal.DrawInsideTmux";
  // The private socket and `-f /dev/null` keep any running tmux server and user configuration out
  // of the pane. The 80x20 size fixes the screen the bar is drawn on.
  ASSERT_EQ(system((tmux + "new-session -d -x 80 -y 20 -s bar 'sh -c \"" + inner + "\"'").c_str()), 0);
  std::string screen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 100 ms for up to 20 seconds. If END never shows, the last capture is still
  // compared and printed with the failure.
  while (std::chrono::steady_clock::now() < deadline) {
    screen = run(tmux + "capture-pane -p -t bar");
    if (screen.find("END") != std::string::npos) break;
    usleep(100 * 1000);
  }
  system((tmux + "kill-server >/dev/null 2>&1").c_str());
  std::filesystem::remove_all(dir);
  // The pane shows the result after the erase sequences ran: "one" and "two" are gone, and the
  // blank row and "three" took their place. At 60 percent the bar has 30 stars and 20 dashes.
  const std::string want = "MARK\n\nthree\n[" + std::string(30, '*') + std::string(20, '-') +
                           "] 60 %\nEND";
  EXPECT_EQ(screen.substr(0, want.size()), want) << screen;
}

TEST(ConsoleTerminal, PasswordIsNotEchoed) {
  i_gui_functions *gui = console_table();
  ASSERT_TRUE(gui);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child prints what the entry answered, then leaves with `_exit`, so no gtest teardown
    // runs in the forked copy.
    char *answer = gui->textentry_box("Password", "", 1, 0);
    std::printf("GOT[%s]\r\n", answer);
    std::fflush(stdout);
    _exit(0);
  }
  std::string seen;
  bool typed = false;
  char buf[512];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    // Types only once the prompt is seen. The carriage return ends the line as Enter does on a
    // terminal.
    if (!typed && seen.find("[]: ") != std::string::npos) {
      (void)!write(master, "hunter2\r", 8);
      typed = true;
    }
    if (seen.find("GOT[") != std::string::npos && seen.find("]", seen.find("GOT[")) != std::string::npos) break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  const auto got = seen.find("GOT[");
  ASSERT_NE(got, std::string::npos) << seen;
  // The 13 characters span "GOT[hunter2]\r".
  EXPECT_EQ(seen.substr(got, 13), "GOT[hunter2]\r");
  // A terminal that echoed would have sent the typed text back through the master before the GOT
  // line.
  EXPECT_EQ(seen.substr(0, got).find("hunter2"), std::string::npos) << "echoed: " << seen;
}

}  // namespace
