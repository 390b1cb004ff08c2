/*
 * Shared helpers for the archive code: printf-style formatting, progress reports, path joining and
 * freeing of reader handles, plus the C entry points that combine paths and free a split list.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/c_boundary.h"
#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {

std::string format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // This first vsnprintf only measures. args was copied because using a va_list consumes it. An
  // empty result or an encoding error (n <= 0) gives an empty string.
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One extra byte holds the NUL that vsnprintf writes; it is trimmed off afterwards.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

void set_error(char *err, std::size_t errlen, std::string_view message) {
  copy_to_buffer(err, errlen, message);
}

void report(radiv_status_t status, int percent, const char *fmt, ...) {
  if (!status) return;
  char text[128];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  status(text, percent);
}

std::string join_paths(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (name.empty()) return std::string(dir);
  const bool dir_slash = dir.back() == '/';
  const bool name_slash = name.front() == '/';
  std::string out(dir);
  // Example: "a/" with "/b" drops one slash to give "a/b"; "a" with "b" gains one to give "a/b".
  if (dir_slash && name_slash) {
    name.remove_prefix(1);
  } else if (!dir_slash && !name_slash) {
    out += '/';
  }
  out += name;
  return out;
}

void free_handle(radiv_t *handle) {
  if (!handle) return;
  if (handle->fd >= 0) ::close(handle->fd);
  // Each entry's name is freed before the array that holds the entries.
  for (int32_t i = 0; i < handle->num_files; ++i) std::free(handle->files[i].name);
  std::free(handle->files);
  std::free(handle->payload);
  std::free(handle->filename);
  std::free(handle);
}

}  // namespace korvane::radiv

extern "C" {

void radiv_combine_paths(const char *dir, const char *name, char *out, size_t outlen) {
  if (!out || outlen == 0) return;
  out[0] = '\0';
  const std::string joined = korvane::radiv::join_paths(dir ? dir : "", name ? name : "");
  // A path that does not fit is left empty rather than cut: a cut path names
  // another file.
  if (joined.size() >= outlen) return;
  // The terminating NUL is copied too; the check above ensured size < outlen.
  std::memcpy(out, joined.c_str(), joined.size() + 1);
}

void radiv_free_split(char **list) {
  if (!list) return;
  // The list ends at a null pointer. Each string is freed, then the list itself.
  for (char **p = list; *p; ++p) std::free(*p);
  std::free(list);
}

}  // extern "C"
