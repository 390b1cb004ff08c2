// The memory, formatting and socket-read primitives behind the HTTP message
// object and the proxy layer. The support library's C names use
// system_runtime(); the client library builds its own CRuntime from K_malloc,
// K_realloc, K_free, K_snprintf and K_read_socket and passes it to the
// korvane::http and korvane::proxy functions, so both share one implementation.
#pragma once

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace korvane {

struct CRuntime {
  void *(*malloc_fn)(size_t);
  void *(*realloc_fn)(void *, size_t);
  void (*free_fn)(void *);
  int (*vsnprintf_fn)(char *, size_t, const char *, va_list);
  ssize_t (*read_fn)(int, void *, size_t);  // one plain read of a SOCKS5 reply
  bool zero_fill_growth;     // generated texts grow in zeroed 1024-byte steps
  bool resolver_clears_err;  // the resolver empties the caller's err first

  // A copy of `text` with a NUL after it, or nullptr when out of memory.
  char *dup(std::string_view text) const;
  // A generated text: `text` plus a NUL, in a block sized in 1024-byte steps.
  char *generated(std::string_view text) const;
  void release(void *block) const { if (block) free_fn(block); }
  // Bounded formatted print into the caller's message buffer (ignored when
  // err is null or errlen 0).
  void format(char *err, size_t errlen, const char *fmt, ...) const __attribute__((format(printf, 4, 5)));
};

const CRuntime &system_runtime();

}  // namespace korvane
