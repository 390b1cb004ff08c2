// The working folder of a self-installation or self-upgrade: a marked
// working folder of ours below /var/tmp (else /tmp) under the root prefix,
// since installer.xml, which names the other working folders, may not exist
// yet. A run killed while it works there leaves it for a later run to remove.
#pragma once

#include <string>

namespace korvane::self {

// Made as "korvaneinstaller-self" (or "-1", "-2", ... when that name is
// another's) with its marker; removed with what it holds when the owner goes.
class PrivateWorkFolder {
 public:
  PrivateWorkFolder();
  ~PrivateWorkFolder();
  PrivateWorkFolder(const PrivateWorkFolder &) = delete;
  PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;
  const std::string &path() const { return path_; }
  explicit operator bool() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Whether a killed self-installation or self-upgrade left its working folder.
bool self_work_folder_left();

// Removes the working folders killed self-installations and self-upgrades
// left (and the empty ones a kill left while one was made or removed).
// Folders without our marker stay, an older version's among them.
void remove_left_self_work_folders();

}  // namespace korvane::self
