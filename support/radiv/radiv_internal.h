// Pieces shared by the archive writer, reader and extraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "radiv.h"

namespace korvane::radiv {

inline constexpr std::string_view kSymlinkSuffix = "::symlink::";
inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kHeaderNumberOffset = 16;
inline constexpr std::size_t kMaxLinkTarget = 1024;

// printf into a std::string, never cut.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Places `message` into the caller's buffer (cut to its size, NUL-terminated).
void set_error(char *err, std::size_t errlen, std::string_view message);

// Calls `status` (when given) with a text cut to 127 characters, as the
// status line holds no more.
void report(radiv_status_t status, int percent, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Joins a directory and a name with exactly one '/' between them.
std::string join_paths(std::string_view dir, std::string_view name);

// Releases a handle and all it owns, closing its descriptor.
void free_handle(radiv_t *handle);

}  // namespace korvane::radiv
