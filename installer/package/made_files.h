// Files that runs of ours made where nothing was, as a work folder's journal
// records them: a run killed or rolled back in part while it installed
// another version may have left some that the version installed now does not
// hold.
#pragma once

#include <set>
#include <string>

namespace korvane::pkg {

// Removes the files the journal of `workdir` records as made by a run of
// ours where nothing was (and not put back since) that are still there and
// are not among `keep` (the destinations of the version installed now; none
// after an uninstall), each only while it is still a file a run of ours
// wrote there (by the identity the journal recorded). Reached through the
// walk below the install path; no link is followed.
void remove_files_runs_made(const std::string &workdir, const char *install_path,
                            const std::set<std::string> &keep);

// The destinations of the files (not folders) that the package in `pkgdir`
// installs at `install_path`, normalised as the journal has them.
std::set<std::string> package_destinations(const char *pkgdir, const char *install_path);

}  // namespace korvane::pkg
