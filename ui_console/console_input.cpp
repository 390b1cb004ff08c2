// Line input from standard input, with echo off for passwords at a terminal.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "console_private.h"

namespace console {
namespace {

// Turns terminal echo off for its lifetime when standard input is a terminal.
class EchoOff {
 public:
  explicit EchoOff(bool wanted) {
    if (!wanted || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    // The Enter that ended the line was not echoed either.
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
  }
  EchoOff(const EchoOff &) = delete;
  EchoOff &operator=(const EchoOff &) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool read_line(char *buf, std::size_t size, bool hide) {
  // Echo goes off before the prompt shows, so nothing typed after it echoes.
  EchoOff echo(hide);
  std::fflush(stdout);
  return std::fgets(buf, static_cast<int>(size), stdin) != nullptr;
}

void put(const char *text) { std::fputs(text ? text : "", stdout); }

}  // namespace console
