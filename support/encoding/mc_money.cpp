// Amounts of money as text ("12.34") and as a count of cents.
#include "encodings.h"

#include <cstdint>

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

}  // namespace

extern "C" int32_t mc_dollar_to_int(const char *text) {
  char *end = nullptr;
  const long long whole = mc_strtoll(text, &end, 10);
  // 32-bit arithmetic, wrapping as the stored amounts always have.
  uint32_t cents = static_cast<uint32_t>(whole) * 100u;
  if (*end == '.' && is_digit(end[1])) {
    // Two digits are the cents; one digit counts as tenths, further digits
    // are dropped.
    const uint32_t fraction = (end[1] - '0') * 10u + (is_digit(end[2]) ? end[2] - '0' : 0u);
    while (is_space(*text)) ++text;
    cents = *text == '-' ? cents - fraction : cents + fraction;
  }
  return static_cast<int32_t>(cents);
}

extern "C" int mc_int_to_dollar(uint32_t cents, char *buf, size_t size) {
  return mc_snprintf(buf, size, "%lu.%02lu", static_cast<unsigned long>(cents / 100),
                     static_cast<unsigned long>(cents % 100));
}
