// Line input from standard input, a whole line for each answer, with echo
// off for passwords at a terminal.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

// The last read found the end of input with nothing typed.
bool ended_at_last_read = false;

// Keeps room for a line end of CR LF behind the longest answer; what lies
// beyond is read and dropped.
constexpr std::size_t kSlack = 2;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

Line read_line(std::size_t max, bool hide) {
  // Echo goes off before the prompt shows, so nothing typed after it echoes.
  EchoOff echo(hide);
  std::fflush(stdout);
  Line line;
  bool dropped = false;
  int c;
  // The whole line is read, whatever its length: a rest left unread would
  // answer the next question.
  while ((c = std::getc(stdin)) != EOF) {
    if (line.text.size() < max + kSlack)
      line.text += static_cast<char>(c);
    else
      dropped = true;
    if (c == '\n') break;
  }
  std::size_t body = line.text.size();
  while (body > 0 && is_line_end(line.text[body - 1])) --body;
  line.too_long = dropped || body > max;
  // A read error (a terminal that hung up) ends the input as well.
  line.ended = line.text.empty() && c == EOF;
  ended_at_last_read = line.ended;
  return line;
}

bool input_ended() { return ended_at_last_read; }

void put(const char *text) { std::fputs(text ? text : "", stdout); }

}  // namespace console
