// Installed files written anew, such as configuration files after a merge.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "installer/package/change_batch.h"
#include "installer/package/destination_walk.h"

namespace korvane::pkg {

// Each file is reached through the walk (missing folders made) and written
// to a new file beside it that takes the owner and mode of the file there
// (ours and 0600 when there is none); a link in its place or on the way is
// refused. What was there and what is written are recorded, and the new
// files are renamed over their destinations once a batch's records and the
// files' data are on the disk, and their folders synced after: a later run
// tells the administrator's file from ours by the records, and a step that
// writes many files pays one sync of each kind, not one per file.
class ReplacedFiles {
 public:
  explicit ReplacedFiles(const char *install_path);

  // Writes `data` for `destination`, put in place with its batch (at once
  // when the batch is full). False with `fault` set (a refused link) or the
  // reason in `err`.
  bool write(const std::string &destination, std::string_view data, WalkFault &fault,
             std::string &err);
  // Whether `destination` is written and waits to be put in place.
  bool waits(const std::string &destination) const;
  // Puts the waiting files in place; false with the destination that failed
  // and the reason.
  bool put_in_place(std::string &failed, std::string &err);

 private:
  struct Replacement {
    std::string destination;
    Place place;
    std::unique_ptr<NewFileBeside> file;
  };
  DestinationWalk walk_;
  Batch<Replacement> batch_;
  std::set<std::string> waiting_;
};

// One file written anew and put in place at once, as ReplacedFiles does.
bool replace_installed_file(const char *install_path, const std::string &destination,
                            std::string_view data, WalkFault &fault, std::string &err);

}  // namespace korvane::pkg
