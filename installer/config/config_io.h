// The merge, the reader and the writer with the file access left to the
// caller: the install sequence reaches an installed configuration file
// through its own walk, never following a link.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "config_merger.h"

namespace korvane::config {

// K_config_read on text already read.
K_config_entry *config_from_text(std::string_view text, char *err, std::size_t errlen);

// K_merge_configs with the new file read by `read_new` (NULL with its
// message in err when it cannot).
using ReadConfig = std::function<K_config_entry *(char *err, std::size_t errlen)>;
K_config_entry *merge_configs(const char *orig, const char *old, const ReadConfig &read_new,
                              char *err, std::size_t errlen);

// K_config_write with the text written by `write` (false with its message in
// err); `path` names the file in the log lines.
using WriteText = std::function<bool(std::string_view text, char *err, std::size_t errlen)>;
int config_write(const char *path, K_config_entry *config, const WriteText &write, char *err,
                 std::size_t errlen);

}  // namespace korvane::config
