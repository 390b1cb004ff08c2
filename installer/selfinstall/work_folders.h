// The working folders that installer.xml names (TmpPath, RadivPath,
// ArchivePath). They may lie in a folder everyone writes to (/var/tmp): a
// user who makes one first would own what the installer unpacks, keeps and
// backs up there, so they are root's alone.
#pragma once

#include <string>
#include <vector>

#include "mxml.h"

namespace korvane::self {

struct WorkFolder {
  const char *setting;  // the element's name
  std::string path;
};

// The working folders an installer.xml document names; empty ones are left
// out.
std::vector<WorkFolder> work_folders_of(MXML_NODE *base);

// Checks each folder that exists by the operations' rule: a directory, not
// a link, of root or the effective user, that group and others may not write
// to. With
// `make_missing`, a missing one is made (its parents as i_mkdir makes them,
// the folder itself the effective user's, 0700). False with the message that
// names the first folder refused, what is wrong with it (whose it is) and
// what an administrator must do.
bool own_work_folders(const std::vector<WorkFolder> &folders, bool make_missing,
                      std::string &message);

}  // namespace korvane::self
