// The upgrade step that merges each new configuration file with the user's
// edited copy of the previous version.
#pragma once

#include <cstddef>

namespace korvane::pkg {

// true when every configuration file merged (or had nothing to merge with).
bool merge_previous_configs(const char *pkgdir, const char *prevdir, const char *tmpdir,
                            const char *workdir, const char *install_path, char *err,
                            std::size_t errlen);

}  // namespace korvane::pkg
