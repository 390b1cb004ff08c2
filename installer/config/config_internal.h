// Pieces shared by the configuration reader, writer, edits and merge.
#pragma once

#include <string_view>

#include "config_merger.h"
#include "installer/common/common_internal.h"

namespace korvane::config {

// The path the log lines of this module name as their source.
inline constexpr const char *kConfigSource = "../common/c/installer/config_merger";

// Heap copy of a text (malloc), NULL for NULL.
char *dup_text(const char *text);
char *dup_text(std::string_view text);

// Letter-case-blind equality; NULL equals only NULL.
bool same_text(const char *a, const char *b);

// A new heap entry holding copies of the texts.
K_config_entry *new_entry(int type, const char *name, const char *value, const char *comment);
void free_entry(K_config_entry *entry);

// True when `header_name` (NULL before the first header) is the section a
// query names: NULL matches only the part before the first header.
bool section_matches(const char *current, const char *section);

// True when the reader takes `line` for a section header with exactly this
// name and comment.
bool reads_back_as_section(std::string_view line, std::string_view name, std::string_view comment);

// Places `message` into the caller's buffer, cut to its size.
using korvane::set_error;

}  // namespace korvane::config
