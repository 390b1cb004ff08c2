// Undoing what the journal of a work folder records: the rollback of every
// package sequence.
#pragma once

#include <string>
#include <vector>

#include "installer/package/file_journal.h"

namespace korvane::pkg {

// Puts back every path the journal records as changed by a run and not put
// back since: a removed or replaced file from its configuration backup or
// else from the package folder `origin` it was installed from (none for a
// new install), with the mode and owner it had; a folder with its mode and
// owner; a file or an empty folder that was not there goes. A path still as
// the run found it (a removal that failed) is skipped. Each one put back is
// recorded so. Answers the paths that could not be put back.
std::vector<std::string> roll_back(FileJournal &journal, const char *install_path,
                                   const char *origin);

// Adds to the caller's message what a rollback could not put back and how
// to repair it; when it put back everything, that the product is unchanged
// (nothing for a new install). `installed`: the product stays recorded as
// installed (an upgrade, reinstall or uninstall).
void add_not_put_back(char *err, std::size_t errlen, const std::vector<std::string> &paths,
                      const std::string &install_path, bool installed);

}  // namespace korvane::pkg
