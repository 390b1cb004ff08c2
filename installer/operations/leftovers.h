// What a killed run leaves behind, removed by the next run once it holds the
// run lock (no other run can be using any of it then).
#pragma once

namespace korvane::ops {

// installer.xml's temporary files beside it; the marked working folders in
// the temporary and the archive directory (extraction folders, the merge
// folder, an uninstall's backups); the work folders of upgrades that have
// completed since. Work folders that still hold the backups of an
// unfinished upgrade stay for the run that completes it, and so does every
// folder without our marker.
void remove_run_leftovers();

}  // namespace korvane::ops
