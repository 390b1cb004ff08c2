/*
 * Keeps a one-line text record named progress in an upgrade's work folder and reads it back as an
 * UpgradeProgress value. Writes go through replace_file_contents with the texts from text_of.
 * Reads open the record only as a regular file without following links, and map its exact text
 * back to a step. When no record can be opened, the presence of a configs folder decides between
 * kReplacing and kUnchanged. advance_upgrade_progress reads before it writes, so the recorded step
 * only moves forward, and only while configuration backups exist.
 */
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

std::string record_in(const std::string &workdir) { return workdir + "/progress"; }

bool has_backups(const std::string &workdir) {
  return i_directory_exist((workdir + "/configs").c_str()) != 0;
}

// Each text ends in a newline and is matched exactly on reading, so a record holding "removing"
// without the newline reads back as kReplacing.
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

bool write_progress(const std::string &workdir, UpgradeProgress step, std::string &why) {
  if (replace_file_contents(record_in(workdir), text_of(step), why)) return true;
  // The reason is left in why for the caller and is also logged together with the work folder.
  i_debuglog("%s(): unable to record the upgrade's progress in %s: %s\r\n", kLogSource,
             workdir.c_str(), why.c_str());
  return false;
}

}  // namespace

UpgradeProgress read_upgrade_progress(const std::string &workdir) {
  // Our own regular file only: a link or someone else's file records nothing.
  UniqueFd in(open_regular_nofollow(AT_FDCWD, record_in(workdir).c_str(), O_RDONLY, 0));
  if (!in) return has_backups(workdir) ? UpgradeProgress::kReplacing : UpgradeProgress::kUnchanged;
  std::size_t len = 0;
  std::string why;
  MallocText read = read_open_file(in.get(), len, why);
  // A failed read yields an empty text, which matches no step and so falls through to kReplacing.
  const std::string text = read ? std::string(read.get(), len) : std::string();
  // kReplacing's own text is never compared: it and every unknown text reach the same final
  // return.
  for (UpgradeProgress step : {UpgradeProgress::kUnchanged, UpgradeProgress::kRemoving})
    if (text == text_of(step)) return step;
  // Anything else cannot tell which files changed: the backups are the
  // safer truth.
  return UpgradeProgress::kReplacing;
}

bool start_upgrade_progress(const std::string &workdir, std::string &why) {
  return write_progress(workdir, UpgradeProgress::kUnchanged, why);
}

bool advance_upgrade_progress(const std::string &workdir, UpgradeProgress step,
                              std::string &why) {
  // Without backups there is nothing that the record could keep safe.
  if (!has_backups(workdir) || read_upgrade_progress(workdir) >= step) return true;
  // Reached only when backups exist and the record is behind step. The >= test above relies on the
  // enumerators' declared order, so a folder that records kReplacing answers true for kRemoving
  // without writing.
  return write_progress(workdir, step, why);
}

void reset_upgrade_progress(const std::string &workdir) {
  std::string why;
  // A failed write is ignored here; its reason stays in the local why after write_progress has
  // logged it.
  write_progress(workdir, UpgradeProgress::kUnchanged, why);
}

}  // namespace korvane::pkg
