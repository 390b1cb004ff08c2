// glob(3) that tells folders apart by the type the directory listing gives.
#pragma once

#include <glob.h>

namespace korvane::pkg {

// As glob(pattern, flags, nullptr, g). With GLOB_MARK, glob asks stat() of
// every match whether it is a folder: a path lookup per packaged file, twice
// per install and uninstall. Here a match whose listing says plainly "folder"
// or "regular file" is answered from the listing; links and unknown types
// are still asked with stat, so the result is the same.
int typed_glob(const char *pattern, int flags, glob_t *g);

}  // namespace korvane::pkg
