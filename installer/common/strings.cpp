// String functions that take NULL as a value.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/c_boundary.h"
#include "platform/c_text.h"
#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace korvane {

void set_error(char *err, size_t errlen, std::string_view message) {
  copy_to_buffer(err, errlen, message);
}


}  // namespace korvane

extern "C" {

size_t i_strlen(const char *s) { return s ? std::strlen(s) : 0; }

char *i_strdup(const char *s) { return s ? korvane::malloc_copy(s) : nullptr; }

// The whole buffer is cleared first, so a copy cut to size - 1 bytes still ends in a zero. Answers
// 1 only when a source was copied. A NULL source leaves the buffer all zero and answers 0.
int i_strlcpy(char *dst, const char *src, size_t size) {
  if (!dst || size == 0) return 0;
  std::memset(dst, 0, size);
  if (!src) return 0;
  std::strncpy(dst, src, size - 1);
  return 1;
}

int i_strcat(char *dst, const char *src) {
  if (!dst || !src) return 0;
  std::strcat(dst, src);
  return 1;
}

char *i_strlower(const char *s) {
  if (!s) return nullptr;
  char *copy = korvane::malloc_copy(s);
  if (!copy) return nullptr;
  for (char *p = copy; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return copy;
}

// NULL and the empty text count as equal. A NULL against a non-empty text answers 1 whichever side
// is NULL, so this result carries no order.
int i_strcasecmp(const char *a, const char *b) {
  const bool a_empty = !a || !*a, b_empty = !b || !*b;
  if (a_empty && b_empty) return 0;
  if (!a || !b) return 1;
  return strcasecmp(a, b);
}

// Only the five listed words count as true, in any letter case: "YES" gives 1, while "no", "2" or
// "" give 0.
int i_truefalse(const char *s) {
  if (!s) return 0;
  for (const char *yes : {"yes", "y", "1", "true", "t"})
    if (strcasecmp(s, yes) == 0) return 1;
  return 0;
}

// strtol reads leading blanks, a sign and digits, so "42abc" gives 42 and text without a number
// gives 0. The long is then narrowed to int.
int i_atoi(const char *s) { return s ? static_cast<int>(std::strtol(s, nullptr, 10)) : 0; }

long i_atol(const char *s) { return s ? std::strtol(s, nullptr, 10) : 0; }

}  // extern "C"
