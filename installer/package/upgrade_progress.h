// How far an upgrade got with the installed files, kept in its work folder
// beside the configuration backups. A run that resumes in that folder (after
// a kill or a failure) learns from it which backups still hold the truth: a
// configuration file the earlier run removed or replaced is known only from
// its backup, one it left in place may have been edited since and is backed
// up afresh.
#pragma once

#include <string>

namespace korvane::pkg {

enum class UpgradeProgress {
  kUnchanged,  // nothing changed yet: every installed file is as found
  kRemoving,   // the previous files are being removed; those still there are as found
  kReplacing,  // files were written: an installed configuration file may be the run's own
};

// The progress recorded in a work folder. Backups without a record were
// kept by an older version of the installer, which did not record it: they
// count as the truth (kReplacing). No backups and no record: kUnchanged.
UpgradeProgress read_upgrade_progress(const std::string &workdir);

// Records kUnchanged in a work folder before the folder of its first backups
// is made, so that they are never taken for an older version's. False with
// the reason; the backups are then not to be made.
bool start_upgrade_progress(const std::string &workdir, std::string &why);

// Records `step` unless the folder already records a later one (a resumed
// run never makes an earlier run's changes look undone) or holds no
// configuration backups. False (and logged) when it cannot be written; the
// caller stops before the change.
bool advance_upgrade_progress(const std::string &workdir, UpgradeProgress step, std::string &why);

// After a rollback that put every file and backup back: the installed files
// are as found again.
void reset_upgrade_progress(const std::string &workdir);

}  // namespace korvane::pkg
