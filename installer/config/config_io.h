// The reader, the merge and the writer for callers that need a cause for
// every failure and reach the files themselves: the install sequence reads
// and writes an installed configuration file through its own walk, never
// following a link.
#pragma once

#include <string>
#include <string_view>

#include "config_merger.h"

namespace korvane::config {

// K_config_read on text already read. NULL with the cause in `why` (never
// empty): the line of a section header without a name (`nameless` set when
// given), or no memory.
K_config_entry *config_from_text(std::string_view text, std::string &why, bool *nameless = nullptr);

// K_config_read with the same cause on failure, or the file reader's.
K_config_entry *read_config(const char *path, std::string &why, bool *nameless = nullptr);

// Steps 2 to 5 of K_merge_configs on configurations read already: `merged`
// holds the new file's entries and becomes the merge (its first entry may
// change; NULL when nothing is left); `orig` and `old` stay the caller's.
// False with the cause when no memory was left to carry a key over.
bool merge_into(K_config_entry *orig, K_config_entry *old, K_config_entry *&merged,
                std::string &why);

// The text K_config_write_str forms, the empty text where it forms none (an
// empty merge is still the file's content).
std::string config_text(const K_config_entry *config);

}  // namespace korvane::config
