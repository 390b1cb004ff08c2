// Small text helpers exported to package modules and used by the engine.
#include "encodings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool equals_ignoring_case(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  return *a == *b;
}

}  // namespace

extern "C" int mc_snprintf(char *buf, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buf, size, format, args);
  va_end(args);
  // A zero size has no last byte to terminate.
  if (size > 0) buf[size - 1] = '\0';
  return n;
}

extern "C" long long mc_strtoll(const char *text, char **end, int base) {
  return strtoll(text, end, base);
}

extern "C" int K_TrueFalse(const char *text) {
  if (text == nullptr) return 0;
  for (const char *word : {"yes", "y", "1", "true", "t"})
    if (equals_ignoring_case(text, word)) return 1;
  return 0;
}
