// Small helpers shared by the package engine: messages, values of the
// description, variable substitution and path forming with the length limit.
#pragma once

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "installer/common/common_internal.h"
#include "mxml.h"
#include "platform/path_parts.h"

namespace korvane::pkg {

// Paths longer than this are refused, never cut.
inline constexpr std::size_t kMaxPath = 1023;
// Status texts are shown from 255-byte buffers.
inline constexpr std::size_t kStatusSize = 255;
// Where this engine's log lines say they come from.
inline constexpr const char *kLogSource = "../common/c/installer/install_package";

using korvane::FreeDeleter;
using korvane::MallocText;

struct NodeDeleter {
  void operator()(MXML_NODE *n) const;
};
using Document = std::unique_ptr<MXML_NODE, NodeDeleter>;

void put_message(char *err, std::size_t errlen, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The value of the element at a colon path below node: the text of its first
// child; NULL when missing, empty or not text.
const char *value(MXML_NODE *node, const char *path);
// The first of two paths that has a value.
const char *value_either(MXML_NODE *node, const char *first, const char *second);

// Variable substitution; nullopt for a NULL value or a result longer than
// kMaxPath.
std::optional<std::string> substitute(const char *value, const char *install_path);

// i_fix_path on a std::string.
std::string fix_path(std::string_view path);
bool too_long(std::string_view path);

// Escapes the glob metacharacters so that a folder name matches only itself.
std::string glob_escape(std::string_view text);

}  // namespace korvane::pkg
