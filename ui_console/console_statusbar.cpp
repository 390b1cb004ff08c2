// The progress bar: a block of status text over a 50-column bar, redrawn in
// place while nothing else has been written below it.
#include <chrono>
#include <cstdio>
#include <string>

#include "console_private.h"
#include "platform/printable_text.h"

namespace {

// Lines of text printed right above the bar now last on screen; -1 when no
// such bar is known.
int console_statusbar_prev_message_lines = -1;

// A download reports every few kilobytes: redrawing each report would write
// without bound at a fast transfer. A report that leaves the percentage as
// drawn waits until kRedrawInterval has passed since the last drawing; the
// newest such report is kept, drawn by the next redraw or when the bar goes.
using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
Clock::time_point last_drawn_at;
int last_drawn_percent = 0;
struct Waiting {
  bool any = false;
  bool has_text = false;
  std::string text;
  int percent = 0;
};
Waiting waiting;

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
void forget_statusbar() {
  console_statusbar_prev_message_lines = -1;
  waiting = Waiting();
}
}  // namespace console

namespace {

void draw_statusbar(const char *text, int percent) {
  // A waiting report's text is still the latest text when this one has none.
  const std::string kept = waiting.has_text && !(text && *text) ? waiting.text : "";
  if (!kept.empty()) text = kept.c_str();
  waiting = Waiting();
  last_drawn_at = Clock::now();
  last_drawn_percent = percent;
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
}

}  // namespace

extern "C" {

int console_update_statusbar(const char *text, int percent) {
  const bool bar_known = console_statusbar_prev_message_lines != -1;
  if (bar_known && percent == last_drawn_percent && Clock::now() - last_drawn_at < kRedrawInterval) {
    if (text && *text) {
      waiting.has_text = true;
      waiting.text = text;
    }
    waiting.any = true;
    waiting.percent = percent;
    return 1;
  }
  draw_statusbar(text, percent);
  return 1;
}

int console_init_statusbar(const char *text, int percent) {
  console::forget_statusbar();
  return console_update_statusbar(text, percent);
}

int console_destroy_statusbar(void) {
  // The last report is what the bar ends on.
  if (waiting.any && console_statusbar_prev_message_lines != -1) draw_statusbar(nullptr, waiting.percent);
  console::forget_statusbar();
  return 1;
}

}  // extern "C"
