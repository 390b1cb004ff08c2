/*
 * Helpers for at_c_boundary: one rethrows the exception in flight to read its reason, falling back
 * to fixed texts, and one copies a reason into a C buffer, cut to fit and ended with NUL.
 */
#include "platform/c_boundary.h"

#include <cstring>
#include <exception>
#include <new>

namespace korvane {

std::string current_exception_message() noexcept {
  try {
    // A bare throw needs an exception in flight; called outside a catch, it calls std::terminate.
    throw;
  } catch (const std::bad_alloc &) {
    return "out of memory";  // fits the string's own storage: no allocation
  } catch (const std::exception &e) {
    try {
      return e.what();
    } catch (...) {
      return "out of memory";
    }
  } catch (...) {
    return "unknown error";
  }
}

void copy_to_buffer(char *err, std::size_t errlen, std::string_view text) noexcept {
  if (!err || errlen == 0) return;
  // Example: errlen 4 and "abcdef" → "abc" followed by NUL.
  const std::size_t n = text.size() < errlen ? text.size() : errlen - 1;
  std::memcpy(err, text.data(), n);
  err[n] = '\0';
}

}  // namespace korvane
