#include "installer/package/destination_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "installer/package/file_journal.h"
#include "installer/package/package_text.h"
#include "platform/folder_walk.h"
#include "platform/path_parts.h"
#include "installer/common/common_internal.h"
#include "installer_common.h"
#include "platform/regular_file_open.h"
#include "platform/write_all.h"

namespace korvane::pkg {
namespace {

// The name a new file takes beside its destination until it is renamed over it.
const std::string kNewFilePrefix = ".korvane-new.";

// The part of `path` below `folder`, or nullopt when it does not lie below it.
std::optional<std::string> below(const std::string &folder, const std::string &path) {
  if (folder.empty()) return std::nullopt;
  if (folder == "/") return path.size() > 1 && path[0] == '/' ? std::optional(path.substr(1)) : std::nullopt;
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != '/')
    return std::nullopt;
  return path.substr(folder.size() + 1);
}

}  // namespace

bool below_install_path(const char *install_path, const std::string &path) {
  return install_path && below(fix_path(install_path), fix_path(path)).has_value();
}

void put_refused_link(char *err, std::size_t errlen, const std::string &path) {
  put_message(err, errlen, "refused link: %s", path.c_str());
}

void put_fault(char *err, std::size_t errlen, const WalkFault &fault, const std::string &why) {
  if (fault.link)
    put_refused_link(err, errlen, fault.path);
  else
    put_message(err, errlen, "%s", why.c_str());
}

DestinationWalk::DestinationWalk(const char *install_path, NewFileLeftovers leftovers)
    : install_path_(install_path ? fix_path(install_path) : ""), leftovers_(leftovers) {}

std::optional<Place> DestinationWalk::place(const std::string &destination, bool create,
                                            WalkFault &fault) {
  fault = {};
  const std::string path = fix_path(destination);
  const std::string folder = folder_of(path);
  Place out{-1, base_name(path), nullptr};
  if (folder_fd_ && folder == folder_path_) {
    out.folder = folder_fd_->get();
    out.held = folder_fd_;
    return out;
  }
  std::string reached;
  int fd = -1;
  if (auto relative = below(install_path_, path)) {
    if (!install_fd_) {
      install_fd_ = UniqueFd(::open(install_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!install_fd_) return std::nullopt;
    }
    fd = open_folder_at(install_fd_.get(), folder_of(*relative), Links::kRefuse, create, reached);
    reached = install_path_ + (install_path_ == "/" ? "" : "/") + reached;
  } else {
    fd = open_folder_at(AT_FDCWD, folder, Links::kFollowRootPlaced, create, reached);
  }
  if (fd < 0) {
    fault.link = errno == ELOOP;
    fault.path = reached;
    return std::nullopt;
  }
  // A new holder: Places handed out in the folder before keep it open.
  folder_fd_ = std::make_shared<UniqueFd>(fd);
  folder_path_ = folder;
  out.folder = fd;
  out.held = folder_fd_;
  struct stat st;
  if (leftovers_ == NewFileLeftovers::kRemove && ::fstat(fd, &st) == 0 &&
      cleared_.emplace(st.st_dev, st.st_ino).second) {
    const int removed = remove_new_files_at(fd, kNewFilePrefix);
    if (removed > 0)
      i_debuglog("%s(): removed %d unfinished new file(s) in %s\r\n", kLogSource, removed,
                 folder.c_str());
  }
  return out;
}

int open_installed_file(const char *install_path, const std::string &destination,
                        WalkFault &fault) {
  DestinationWalk walk(install_path);
  auto place = walk.place(destination, false, fault);
  if (!place) return -1;
  const int fd = open_regular_nofollow(place->folder, place->name.c_str(), O_RDONLY, 0,
                                       FileOwner::kAnyone);
  if (fd < 0 && errno == ELOOP) {
    fault.link = true;
    fault.path = fix_path(destination);
  }
  return fd;
}

NewFileBeside::NewFileBeside(int folder, std::string name)
    : folder_(folder), name_(std::move(name)),
      fd_(create_new_file_at(folder, kNewFilePrefix, temporary_)) {
  // A name that could not be made may be someone else's: never removed.
  if (!fd_) temporary_.clear();
}

NewFileBeside::~NewFileBeside() {
  if (!kept_ && !temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
}

bool NewFileBeside::finish() {
  if (temporary_.empty()) {
    errno = EBADF;
    return false;
  }
  return !fd_ || ::close(fd_.release()) == 0;
}

bool NewFileBeside::commit() {
  if (!finish()) return false;
  if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) return false;
  kept_ = true;
  return true;
}

std::optional<std::string> read_installed_file(const char *install_path,
                                               const std::string &destination, WalkFault &fault,
                                               std::string &err) {
  UniqueFd in(open_installed_file(install_path, destination, fault));
  if (!in) {
    err = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    return std::nullopt;
  }
  std::size_t len = 0;
  MallocText text = read_open_file(in.get(), len, err);
  if (!text) return std::nullopt;
  return std::string(text.get(), len);
}

}  // namespace korvane::pkg
