#include "installer/package/destination_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "installer/package/package_text.h"
#include "platform/folder_walk.h"
#include "platform/regular_file_open.h"

namespace korvane::pkg {
namespace {

// The part of `path` below `folder`, or nullopt when it does not lie below it.
std::optional<std::string> below(const std::string &folder, const std::string &path) {
  if (folder.empty()) return std::nullopt;
  if (folder == "/") return path.size() > 1 && path[0] == '/' ? std::optional(path.substr(1)) : std::nullopt;
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != '/')
    return std::nullopt;
  return path.substr(folder.size() + 1);
}

std::string folder_part(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DestinationWalk::DestinationWalk(const char *install_path)
    : install_path_(install_path ? fix_path(install_path) : "") {}

std::optional<Place> DestinationWalk::place(const std::string &destination, bool create,
                                            WalkFault &fault) {
  fault = {};
  const std::string path = fix_path(destination);
  const std::string folder = folder_part(path);
  Place out{-1, base_name(path)};
  if (folder_fd_ && folder == folder_path_) {
    out.folder = folder_fd_.get();
    return out;
  }
  std::string reached;
  int fd = -1;
  if (auto relative = below(install_path_, path)) {
    if (!install_fd_) {
      install_fd_ = UniqueFd(::open(install_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!install_fd_) return std::nullopt;
    }
    fd = open_folder_at(install_fd_.get(), folder_part(*relative), Links::kRefuse, create, reached);
    reached = install_path_ + (install_path_ == "/" ? "" : "/") + reached;
  } else {
    fd = open_folder_at(AT_FDCWD, folder, Links::kFollowRootPlaced, create, reached);
  }
  if (fd < 0) {
    fault.link = errno == ELOOP;
    fault.path = reached;
    return std::nullopt;
  }
  folder_fd_.reset(fd);
  folder_path_ = folder;
  out.folder = fd;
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

}  // namespace korvane::pkg
