// Reaching the destinations of a package's files so that a link planted by a
// user who owns a folder there (a service user the package gave it to) is
// never followed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unique_fd.h"

namespace korvane::pkg {

// The open folder that holds a destination, and the destination's name in
// it. The folder stays open while the walk is in it or the Place is kept:
// a step that records a batch of changes first makes them afterwards, in
// the folders it looked at.
struct Place {
  int folder = -1;
  std::string name;
  std::shared_ptr<const UniqueFd> held;
};

// Why a destination could not be reached: a refused link (at `path`), or the
// system's error in errno.
struct WalkFault {
  bool link = false;
  std::string path;
};

// True when `path` names something strictly below the install path.
bool below_install_path(const char *install_path, const std::string &path);

// Into a caller's buffer: "refused link: PATH" for a refused link, else
// `why`.
void put_fault(char *err, std::size_t errlen, const WalkFault &fault, const std::string &why);

// "refused link: PATH", the one message for a link found where the package
// declares a file or folder, or on the way to one.
void put_refused_link(char *err, std::size_t errlen, const std::string &path);

// The install path itself is the administrator's choice and is opened as
// named. Below it no link is followed. A destination elsewhere (an absolute
// one) is reached from the root following only links that root placed (in a
// folder no one else may write). The name itself is for the caller to use
// with the *at calls, never following it.
//
// A walk that installs or removes a package's files clears each folder it
// reaches of the new files (NewFileBeside) a killed run left there; a walk
// that only reads leaves them.
enum class NewFileLeftovers { kKeep, kRemove };

class DestinationWalk {
 public:
  explicit DestinationWalk(const char *install_path,
                           NewFileLeftovers leftovers = NewFileLeftovers::kKeep);

  // With `create`, missing folders on the way are made.
  std::optional<Place> place(const std::string &destination, bool create, WalkFault &fault);

 private:
  std::string install_path_;
  UniqueFd install_fd_;
  // Files of a package mostly share folders: the last folder stays open.
  std::string folder_path_;
  std::shared_ptr<UniqueFd> folder_fd_;
  NewFileLeftovers leftovers_;
  std::set<std::pair<dev_t, ino_t>> cleared_;  // each folder once per walk
};

// Opens an installed file for reading through the walk, as a regular file
// and never through a link: -1 with `fault` set otherwise (errno ELOOP for a
// link, or the system's error).
int open_installed_file(const char *install_path, const std::string &destination,
                        WalkFault &fault);

// A new file beside `name` in the open folder `folder`, made with O_EXCL
// under a name of its own, so that nothing is ever written through a name
// someone else could have put there. commit() renames it over `name`;
// unless it did, the new file is removed again.
class NewFileBeside {
 public:
  NewFileBeside(int folder, std::string name);  // fd() is -1 (errno set) on failure
  ~NewFileBeside();
  NewFileBeside(const NewFileBeside &) = delete;
  NewFileBeside &operator=(const NewFileBeside &) = delete;

  int fd() const { return fd_.get(); }
  // Closes the file once it is written (a deferred write error shows there):
  // it can then wait for its rename without holding a descriptor. False
  // with errno set.
  bool finish();
  // Finishes the file and renames it over the name; false with errno set.
  bool commit();

 private:
  int folder_;
  std::string name_, temporary_;
  UniqueFd fd_;
  bool kept_ = false;
};

// Reads an installed file whole, reached as open_installed_file does.
// nullopt with `fault` set (a refused link) or the reason in `err`.
std::optional<std::string> read_installed_file(const char *install_path,
                                               const std::string &destination, WalkFault &fault,
                                               std::string &err);

}  // namespace korvane::pkg
