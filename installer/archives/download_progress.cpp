// Status-bar reports of the download client and of the archive functions.
#include "installer/archives/download_progress.h"

#include <algorithm>
#include <climits>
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
  const double ratio = (static_cast<double>(done) + 1) / (static_cast<double>(total) + 1);
  // Above 100 while the total is unknown (0); kept within int for huge counts.
  const double percent = std::min(ratio * 100, static_cast<double>(INT_MAX));
  i_update_statusbar(text, static_cast<int>(percent));
}

extern "C" int radiv_status_callback(const char *text, int percent) {
  return i_update_statusbar(text, percent);
}
