// The download's progress in the status bar.
#pragma once

namespace korvane::archives {

// Forgets the start of the previous download, before each file download.
void reset_download_clock();

}  // namespace korvane::archives
