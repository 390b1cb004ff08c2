/*
 * Helpers used across the package engine for messages, description values and paths. `put_message`
 * writes printf-style text into a caller's buffer. `value` and `value_either` read element text
 * from the parsed description, treating empty text as missing. `substitute` expands the
 * `$install_path$` variable, turns backslashes into slashes and enforces the `kMaxPath` limit.
 * `fix_path`, `too_long` and `glob_escape` shape paths for the file system and for glob patterns.
 */
#include "installer/package/package_text.h"

#include <strings.h>

#include <cstdio>

#include "installer_common.h"

namespace korvane::pkg {

void NodeDeleter::operator()(MXML_NODE *n) const {
  char err[256];
  // The error text from `MXML_free_node` goes into a local buffer and is dropped.
  if (n) MXML_free_node(n, err, sizeof err);
}

void put_message(char *err, std::size_t errlen, const char *format, ...) {
  // With a NULL or zero-size buffer the message is dropped; otherwise `vsnprintf` truncates to
  // errlen-1 bytes and always terminates.
  if (!err || errlen == 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(err, errlen, format, args);
  va_end(args);
}

const char *value(MXML_NODE *node, const char *path) {
  const char *v = node ? i_mxml_grab_first_value(node, path) : nullptr;
  // Empty text is reported as NULL, so callers test one case for missing.
  return (v && *v) ? v : nullptr;
}

const char *value_either(MXML_NODE *node, const char *first, const char *second) {
  const char *v = value(node, first);
  return v ? v : value(node, second);
}

std::optional<std::string> substitute(const char *value, const char *install_path) {
  if (!value) return std::nullopt;
  std::string out;
  std::string_view text(value);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '\\') {
      out += '/';
    } else if (c == '$') {
      // Example with install path "/opt/x": "$install_path$\bin" gives "/opt/x/bin", "$$" gives
      // "$", an unknown "$foo$" gives nothing, and "a$b" with no closing sign gives "a".
      std::size_t close = text.find('$', i + 1);
      if (close == std::string_view::npos) break;  // never closed: dropped to the end
      std::string_view name = text.substr(i + 1, close - i - 1);
      if (name.empty()) {
        out += '$';
      } else if (name.size() == 12 && strncasecmp(name.data(), "install_path", 12) == 0) {
        out += install_path ? install_path : "";
      }
      i = close;
    } else {
      out += c;
    }
    // Checked after each input character, so an overlong result stops early rather than being cut.
    if (out.size() > kMaxPath) return std::nullopt;
  }
  return out;
}

std::string fix_path(std::string_view path) {
  std::string copy(path);
  MallocText fixed(i_fix_path(copy.c_str()));
  // When `i_fix_path` gives nothing, the answer is the empty string.
  return fixed ? std::string(fixed.get()) : std::string();
}

bool too_long(std::string_view path) { return path.size() > kMaxPath; }

std::string glob_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each metacharacter gets a backslash before it: "a[1]" becomes "a\[1\]".
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace korvane::pkg
