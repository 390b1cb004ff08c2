// Status-bar reports of the download client and of the archive functions.
#include "installer/archives/download_progress.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "i_gui.h"
#include "installer_archives.h"

namespace korvane::archives {

namespace {

time_t dl_start_ts = 0;

}  // namespace

void reset_download_clock() { dl_start_ts = 0; }

}  // namespace korvane::archives

extern "C" void download_progress_callback(uint32_t total, uint32_t done) {
  using korvane::archives::dl_start_ts;
  const time_t now = std::time(nullptr);
  if (dl_start_ts == 0) dl_start_ts = now;
  time_t elapsed = now - dl_start_ts;
  if (elapsed <= 0) elapsed = 1;
  const double rate = (static_cast<double>(done) + 1) / static_cast<double>(elapsed) * (1.0 / 1024);
  char text[255];
  // Unsigned: archives past 2 GiB must not show negative byte counts.
  std::snprintf(text, sizeof text, "Download: %u of %u bytes\r\n%.1fKB/s", done, total, rate);
  // A total not yet known (0) shows no percentage, only the bytes; a server
  // that sends more than it announced never takes the bar past 100.
  const double ratio = (static_cast<double>(done) + 1) / (static_cast<double>(total) + 1);
  const int percent = total == 0 ? 0 : static_cast<int>(std::min(ratio * 100, 100.0));
  i_update_statusbar(text, percent);
}

extern "C" int radiv_status_callback(const char *text, int percent) {
  return i_update_statusbar(text, percent);
}
