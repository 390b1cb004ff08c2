#include "installer/package/upgrade_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include "installer/common/common_internal.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "platform/regular_file_open.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace korvane::pkg {
namespace {

constexpr const char *kFile = "progress";

std::string path_in(const std::string &workdir) { return workdir + "/" + kFile; }

const char *text_of(UpgradeProgress step) {
  switch (step) {
    case UpgradeProgress::kRemoving:
      return "removing\n";
    case UpgradeProgress::kReplacing:
      return "replacing\n";
    default:
      return "unchanged\n";
  }
}

}  // namespace

UpgradeProgress read_upgrade_progress(const std::string &workdir) {
  // Our own regular file only: a link or someone else's file records nothing.
  UniqueFd in(open_regular_nofollow(AT_FDCWD, path_in(workdir).c_str(), O_RDONLY, 0));
  if (!in) return UpgradeProgress::kUnchanged;
  std::size_t len = 0;
  std::string why;
  MallocText read = read_open_file(in.get(), len, why);
  if (!read) return UpgradeProgress::kReplacing;  // there, but unreadable: the safer truth
  const std::string text(read.get(), len);
  if (text == text_of(UpgradeProgress::kReplacing)) return UpgradeProgress::kReplacing;
  if (text == text_of(UpgradeProgress::kRemoving)) return UpgradeProgress::kRemoving;
  // Anything else, a part of a record included, cannot tell which files
  // changed: the backups are the safer truth.
  if (!text.empty() && text != text_of(UpgradeProgress::kUnchanged))
    return UpgradeProgress::kReplacing;
  return UpgradeProgress::kUnchanged;
}

bool advance_upgrade_progress(const std::string &workdir, UpgradeProgress step,
                              std::string &why) {
  if (read_upgrade_progress(workdir) >= step) return true;
  if (replace_file_contents(path_in(workdir), text_of(step), why)) return true;
  i_debuglog("%s(): unable to record the upgrade's progress in %s: %s\r\n", kLogSource,
             workdir.c_str(), why.c_str());
  return false;
}

void clear_upgrade_progress(const std::string &workdir) { ::unlink(path_in(workdir).c_str()); }

}  // namespace korvane::pkg
