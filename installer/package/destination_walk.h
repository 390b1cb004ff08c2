// Reaching the destinations of a package's files so that a link planted by a
// user who owns a folder there (a service user the package gave it to) is
// never followed.
#pragma once

#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace korvane::pkg {

// The open folder that holds a destination, and the destination's name in
// it. The folder belongs to the walk that answered it.
struct Place {
  int folder = -1;
  std::string name;
};

// Why a destination could not be reached: a refused link (at `path`), or the
// system's error in errno.
struct WalkFault {
  bool link = false;
  std::string path;
};

// The install path itself is the administrator's choice and is opened as
// named. Below it no link is followed. A destination elsewhere (an absolute
// one) is reached from the root following only links that root placed (in a
// folder no one else may write). The name itself is for the caller to use
// with the *at calls, never following it.
class DestinationWalk {
 public:
  explicit DestinationWalk(const char *install_path);

  // With `create`, missing folders on the way are made.
  std::optional<Place> place(const std::string &destination, bool create, WalkFault &fault);

 private:
  std::string install_path_;
  UniqueFd install_fd_;
  // Files of a package mostly share folders: the last folder stays open.
  std::string folder_path_;
  UniqueFd folder_fd_;
};

// Opens an installed file for reading through the walk, as a regular file
// and never through a link: -1 with `fault` set otherwise (errno ELOOP for a
// link, or the system's error).
int open_installed_file(const char *install_path, const std::string &destination,
                        WalkFault &fault);

}  // namespace korvane::pkg
