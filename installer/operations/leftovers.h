// What a killed run leaves behind, removed by the next run once it holds the
// run lock (no other run can be using any of it then).
#pragma once

namespace korvane::ops {

// installer.xml's temporary files beside it; the extraction folders and the
// merge folder in the temporary directory; the work folders of upgrades that
// have completed since. Work folders that still hold the backups of an
// unfinished upgrade stay for the run that completes it.
void remove_run_leftovers();

}  // namespace korvane::ops
