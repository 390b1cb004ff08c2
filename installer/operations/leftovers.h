// What a killed run leaves behind, removed by the next run once it holds the
// run lock (no other run can be using any of it then).
#pragma once

#include <functional>
#include <string>

namespace korvane::ops {

// installer.xml's temporary files beside it; the working folders a killed
// run left in the temporary and the archive directory (remove_left_work_folders):
// work folders whose journal holds changes of an unfinished run stay for
// the next run on that copy, and so does every folder without our marker.
void remove_run_leftovers();

// Removes each folder directly in the working folder `dir` that `left` finds
// left over (and logs why); a marked one loses its journal first and its
// marker last. The working folder is opened once, its own name
// never followed, and held to kWorkFolderRule on that descriptor; each folder
// in it is opened through it, handed to `left` as a descriptor and removed
// through it. Whoever may rename things above the working folder cannot turn
// the removal to a folder elsewhere: a swap after the open changes nothing,
// and a link in its place is not opened.
void remove_left_folders(const std::string &dir,
                         const std::function<bool(int folder, const std::string &path)> &left);

}  // namespace korvane::ops
