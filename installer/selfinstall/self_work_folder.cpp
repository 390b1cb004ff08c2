#include "installer/selfinstall/self_work_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "installer/package/private_files.h"
#include "installer_common.h"
#include "platform/folder_walk.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace korvane::self {
namespace {

constexpr std::string_view kName = "korvaneinstaller-self";

std::string base_folder() {
  const std::string var_tmp = rooted_path(kVarTmp);
  return i_directory_exist(var_tmp.c_str()) ? var_tmp : rooted_path(kTmp);
}

// Whether the name is one a self-installation's folder has: its own, or the
// temporary one while it is made or removed.
bool self_name(const std::string &name) {
  return name == kName || name.rfind(std::string(kName) + "-", 0) == 0 ||
         name.rfind(pkg::kWorkTemporary, 0) == 0;
}

// Each folder in the base folder that a self-installation made, opened
// without following a link and checked through its descriptor: a marked one
// of ours (`marked`), or an empty one of ours of the temporary form.
void each_left(
    const std::function<void(int base, const std::string &name, int folder, bool marked)> &visit) {
  const UniqueFd base(open_folder_itself(base_folder()));
  if (!base) return;
  for (const FolderEntry &e : entries_at(base.get()).value_or(std::vector<FolderEntry>{})) {
    if (!self_name(e.name)) continue;
    const UniqueFd folder(
        ::openat(base.get(), e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;
    const bool marked = pkg::is_work_folder_at(folder.get());
    if (marked || pkg::is_abandoned_temporary_at(e.name, folder.get()))
      visit(base.get(), e.name, folder.get(), marked);
  }
}

}  // namespace

PrivateWorkFolder::PrivateWorkFolder() {
  remove_left_self_work_folders();
  std::string dir = base_folder() + "/" + std::string(kName);
  if (pkg::make_free_work_folder(dir)) path_ = dir;
}

PrivateWorkFolder::~PrivateWorkFolder() {
  if (!path_.empty()) pkg::remove_work_folder(path_);
}

bool self_work_folder_left() {
  bool left = false;
  each_left([&left](int, const std::string &name, int, bool marked) {
    // (one under the temporary name was never used, or is being removed)
    left = left || (marked && name.rfind(pkg::kWorkTemporary, 0) != 0);
  });
  return left;
}

void remove_left_self_work_folders() {
  const std::string base = base_folder();
  each_left([&base](int parent, const std::string &name, int folder, bool marked) {
    const std::string path = base + "/" + name;
    i_debuglog("removing %s left by an earlier run\r\n", path.c_str());
    if (marked)
      pkg::remove_work_folder_at(parent, name, folder, path);
    else if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
      i_debuglog("unable to remove %s\r\n", path.c_str());
  });
}

}  // namespace korvane::self
