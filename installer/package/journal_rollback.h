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
// owner; a file or an empty folder that was not there goes, a file only
// while it is still one a run of ours wrote there. A path still as the run
// found it (a removal that failed) is skipped. Each one put back is
// recorded so. Answers the paths that could not be put back.
// A journal that cannot be read, or holds a record this program did not
// write, is not acted on at all (`refused` tells why, and `not_put_back`
// holds every path this run recorded).
struct Rollback {
  std::vector<std::string> not_put_back;
  std::string refused;
};
Rollback roll_back_run(FileJournal &journal, const char *install_path, const char *origin);

// Adds to the caller's message what a rollback could not put back and how
// to repair it; when it put back everything, that the product is unchanged
// (nothing for a new install). `installed`: the product stays recorded as
// installed (an upgrade, reinstall or uninstall).
void add_not_put_back(char *err, std::size_t errlen, const std::vector<std::string> &paths,
                      const std::string &install_path, bool installed);
// The same of a whole rollback: with a refused journal, that nothing was put
// back and why, then what this run had changed.
void add_rollback_outcome(char *err, std::size_t errlen, const Rollback &outcome,
                          const std::string &install_path, bool installed);

}  // namespace korvane::pkg
