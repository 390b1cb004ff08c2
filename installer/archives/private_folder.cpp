#include "installer/archives/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/common/common_internal.h"
#include "installer_common.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"

namespace korvane::archives {

bool make_private_folder(const std::string &dir) {
  const std::string path = fix_path(dir);
  const std::string parent = folder_of(path);
  if (parent != "." && parent != "/" && !i_directory_exist(parent.c_str())) i_mkdir(parent.c_str());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // A configured folder may be reached through a link; its owner is checked
  // on what the descriptor holds.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return false;
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) return ::fchmod(fd.get(), st.st_mode & 0700) == 0;
  return true;
}

}  // namespace korvane::archives
