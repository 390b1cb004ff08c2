// The progress bar: a block of status text over a 50-column bar, redrawn in
// place while nothing else has been written below it.
#include <cstdio>
#include <string>

#include "console_private.h"
#include "platform/printable_text.h"

namespace {

// Lines of text printed right above the bar now last on screen; -1 when no
// such bar is known.
int console_statusbar_prev_message_lines = -1;

constexpr int kBarWidth = 50;
// ESC "[" forms: terminals on Linux do not take the one-byte CSI.
constexpr const char *kEraseLine = "\x1b[2K";
constexpr const char *kCursorUp = "\x1b[1A";

void draw_bar(int percent) {
  const int stars = percent / 2;
  std::string bar = "[";
  if (stars > 0) bar.append(static_cast<std::size_t>(stars), '*');
  if (kBarWidth - stars > 0) bar.append(static_cast<std::size_t>(kBarWidth - stars), '-');
  std::fputs(bar.c_str(), stdout);
  std::printf("] %d %%\r\n", percent);
  std::fflush(stdout);
}

}  // namespace

namespace console {
void forget_statusbar() { console_statusbar_prev_message_lines = -1; }
}  // namespace console

extern "C" {

int console_update_statusbar(const char *text, int percent) {
  const bool has_text = text && *text;
  const bool bar_known = console_statusbar_prev_message_lines != -1;
  std::string block;
  int lines = console_statusbar_prev_message_lines;
  if (has_text) {
    // Status texts name archive entries; only their line breaks stay.
    block = korvane::printable(text, true);
    if (block.back() != '\n') block += '\n';
    lines = 0;
    for (char c : block) lines += c == '\n';
  }

  if (bar_known && has_text) {
    for (int i = 0; i < console_statusbar_prev_message_lines + 2; ++i) {
      std::fputs(kEraseLine, stdout);
      std::fflush(stdout);
      std::fputs(kCursorUp, stdout);
      std::fflush(stdout);
    }
  } else if (bar_known) {
    std::fputs(kEraseLine, stdout);
    std::fputs(kCursorUp, stdout);
  }
  if (has_text) {
    std::fputs("\r\n", stdout);
    std::fwrite(block.data(), 1, block.size(), stdout);
  }
  draw_bar(percent);
  console_statusbar_prev_message_lines = lines;
  return 1;
}

int console_init_statusbar(const char *text, int percent) {
  console::forget_statusbar();
  return console_update_statusbar(text, percent);
}

int console_destroy_statusbar(void) {
  console::forget_statusbar();
  return 1;
}

}  // extern "C"
