// Configuration backups that an interrupted upgrade kept. An upgrade backs
// up the installed configuration files into its work folder before it
// removes the old files; when the run is killed after that, those backups
// hold the administrator's edits and nothing else does. The work folder of
// an upgrade therefore names the installed copy it belongs to in a private
// marker file, and the next upgrade of that copy works in the same folder.
#pragma once

#include <string>

#include "i_license_list.h"

namespace korvane::ops {

// The work folder for an upgrade of the copy of old_pv at install_path:
// the folder an interrupted upgrade of that copy kept, found by its marker
// wherever its name lies (the first in name order, which holds the backups
// made before the first interruption), else
// `fresh`, made private and marked. `resumed` tells which.
std::string upgrade_work_dir(const std::string &fresh, const i_productversion &old_pv,
                             const std::string &install_path, bool &resumed);

// After a successful upgrade or removal of a copy: the folders kept for it by
// earlier interrupted upgrades are out of date, and go.
void forget_kept_backups(const std::string &backups, const char *product,
                         const std::string &install_path);

// At start, under the run lock: kept folders whose copy installer.xml no
// longer records at the version they were made for (the upgrade completed
// before the folder went, or the product was removed) go.
void remove_stale_kept_backups();

}  // namespace korvane::ops
