// An advisory lock held over one read-edit-write of a file in a folder.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace korvane {

// Takes flock(LOCK_EX) on the folder holding `file` (waiting for another
// holder), released when the object goes. The folder is locked rather than
// the file because the file is replaced by rename on every write.
class FolderLock {
 public:
  explicit FolderLock(const std::string &file);
  bool held() const { return held_; }
  const std::string &error() const { return err_; }

 private:
  UniqueFd fd_;
  bool held_ = false;
  std::string err_;
};

}  // namespace korvane
