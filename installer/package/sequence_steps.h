// Steps shared by the install and uninstall sequences.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "i_gui.h"
#include "installer/package/file_list.h"
#include "mxml.h"

namespace korvane::pkg {

// The sequences' second buffer, for the messages of undo steps.
inline constexpr std::size_t kUndoMessageSize = 255;

// Runs one undo step into the second buffer; a failure is shown at once and
// the rollback goes on. True when the step worked.
template <typename Step>
bool undo_step(char (&buffer)[kUndoMessageSize], Step &&step) {
  buffer[0] = '\0';
  if (step(buffer, sizeof buffer)) return true;
  i_message_box(buffer);
  return false;
}

// The install step on the package's files as the caller listed them; false,
// with a message, when a file could not be installed or recorded.
bool install_listed_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                          const std::vector<FileRecord> &list, char *err, std::size_t errlen);

// ShortCut and RegKey elements; they never fail a sequence.
void create_shortcuts(MXML_NODE *doc, const char *install_path);
void check_regkeys(MXML_NODE *doc, const char *install_path);
void remove_shortcuts(MXML_NODE *doc);

}  // namespace korvane::pkg
