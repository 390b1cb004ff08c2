/*
 * Shared mxml helpers: formatting error messages into a caller's buffer, comparing names without
 * regard to ASCII case, and making heap copies of text.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/c_text.h"
#include "support/xml/mxml_internal.h"

namespace korvane::mxml {

void report(char *err, uint32_t errlen, const char *fmt, ...) {
  // A null buffer or zero length means the caller wants no message. vsnprintf truncates to errlen
  // and always terminates.
  if (err == nullptr || errlen == 0) return;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(err, errlen, fmt, args);
  va_end(args);
}

namespace {
// Only A to Z are folded; every other byte is compared as it stands.
constexpr unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

char *copy_text(std::string_view text) { return malloc_copy(text); }

}  // namespace korvane::mxml
