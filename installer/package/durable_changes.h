// Making what a run changed last a power cut. On a file system that
// allocates blocks late, a new file renamed into place can come back empty
// or under its old name after a power cut, unless its data and its folder
// were synced.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "platform/unique_fd.h"

namespace korvane::pkg {

// File systems, each held by an open folder on it. One sync of a whole file
// system costs far less than a sync of each file written there.
class FileSystems {
 public:
  // The file system of the open folder `folder`, once.
  void add(int folder);
  // The file system that holds `path`, or the nearest folder above it that
  // is there (a rollback may have taken the path away).
  void add(const std::string &path);
  bool empty() const { return held_.empty(); }
  // Every file's data and every folder's names on them on the disk. False
  // with errno set.
  bool sync() const;

 private:
  std::map<dev_t, UniqueFd> held_;
};

// Syncs the file system that holds `path`, as FileSystems does.
bool sync_file_system_of(const std::string &path);

}  // namespace korvane::pkg
