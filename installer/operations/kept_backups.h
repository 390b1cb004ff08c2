// Work folders that outlive their run. An upgrade, reinstall or uninstall
// backs up the installed configuration files into its work folder and
// records each change in its journal there before it makes it; when the run
// is killed or its rollback cannot put everything back, those backups may
// hold the administrator's edits and nothing else does. The work folder of
// such a run therefore names the installed copy it works on (and the archive
// it works from) in a private marker file, the start-up clean-up keeps it
// while that copy is recorded as it was and the journal holds changes, and
// the next run on that copy works in the same folder.
#pragma once

#include <string>

#include "i_license_list.h"

namespace korvane::ops {

// The work folder for an operation on the copy of pv at install_path, which
// works from `archive`: the folder an interrupted or failed run on that copy
// kept, found by its marker wherever its name lies (the first in name order,
// which holds the backups made before the first interruption), else
// `fresh`, made with its markers. `resumed` tells which. False with the
// message when `fresh` cannot be made.
bool copy_work_dir(const std::string &fresh, const i_productversion &pv,
                   const std::string &install_path, const std::string &archive, std::string &work,
                   bool &resumed, std::string &message);

// Removes a work folder of ours with what it holds (journal first, marker
// last), also one an older version kept.
void remove_work_dir(const std::string &path);
// The same of the folder the caller opened as `name` in the open folder
// `parent` and found to be one of ours.
void remove_work_dir_at(int parent, const std::string &name, int folder, const std::string &path);

// After a successful upgrade or removal of a copy: the folders kept for it by
// earlier interrupted runs are out of date, and go.
void forget_kept_backups(const std::string &backups, const char *product,
                         const std::string &install_path);

// Once a run on a copy is recorded as finished: the archive pair it worked
// from goes when it lies in RadivPath and no record names it any more.
void drop_unrecorded_archive(const std::string &archive);

// At start, under the run lock, in TmpPath and ArchivePath: the marked
// working folders a killed run left go, and so do the empty ones a run
// killed while making or removing one left; a work folder whose copy
// installer.xml still records as it was and whose journal holds changes
// stays for the next run on that copy. A folder kept for a copy that is no
// longer recorded so (its run finished) goes, with the archive pair it named
// when no record names that.
void remove_left_work_folders();

}  // namespace korvane::ops
