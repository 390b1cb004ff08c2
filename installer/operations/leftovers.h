// What a killed run leaves behind, removed by the next run once it holds the
// run lock (no other run can be using any of it then).
#pragma once

#include <functional>
#include <string>

namespace korvane::ops {

// installer.xml's temporary files beside it; the marked working folders in
// the temporary and the archive directory (extraction folders, the merge
// folder, an uninstall's backups); the work folders of upgrades that have
// completed since. Work folders that still hold the backups of an
// unfinished upgrade stay for the run that completes it, and so does every
// folder without our marker.
void remove_run_leftovers();

// Removes each folder directly in the working folder `dir` that `left` finds
// left over (and logs why). The working folder is opened once, its own name
// never followed, and held to kWorkFolderRule on that descriptor; each folder
// in it is opened through it, handed to `left` as a descriptor and removed
// through it. Whoever may rename things above the working folder cannot turn
// the removal to a folder elsewhere: a swap after the open changes nothing,
// and a link in its place is not opened.
void remove_left_folders(const std::string &dir,
                         const std::function<bool(int folder, const std::string &path)> &left);

}  // namespace korvane::ops
