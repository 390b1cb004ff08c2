/*
 * Routes every allocation, release and bounded print through the struct's function pointers, so
 * texts are always freed by the allocator that made them. system_runtime builds one static
 * instance over the C library and read(2), with both flags off.
 */
#include "support/http/c_runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane {

char *CRuntime::dup(std::string_view text) const {
  auto *block = static_cast<char *>(malloc_fn(text.size() + 1));
  if (!block) return nullptr;
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

char *CRuntime::generated(std::string_view text) const {
  // The block is rounded up to the next whole 1024-byte step strictly above the text length, so
  // the NUL always fits: 1023 bytes gives 1024, and 1024 bytes gives 2048.
  const size_t size = (text.size() / 1024 + 1) * 1024;
  auto *block = static_cast<char *>(malloc_fn(size));
  if (!block) return nullptr;
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  if (zero_fill_growth)
    std::memset(block + text.size(), 0, size - text.size());
  else
    block[text.size()] = '\0';
  return block;
}

void CRuntime::format(char *err, size_t errlen, const char *fmt, ...) const {
  if (!err || errlen == 0) return;
  va_list args;
  va_start(args, fmt);
  vsnprintf_fn(err, errlen, fmt, args);
  va_end(args);
}

const CRuntime &system_runtime() {
  static const CRuntime runtime{
      std::malloc, std::realloc, std::free,
      [](char *out, size_t size, const char *fmt, va_list args) { return std::vsnprintf(out, size, fmt, args); },
      [](int fd, void *buf, size_t len) { return ::read(fd, buf, len); },
      false, false};
  return runtime;
}

}  // namespace korvane
