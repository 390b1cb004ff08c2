/*
 * Checks the small text helpers from encodings.h against fixed tables. It covers a bounded
 * formatter that cuts its output but reports the full length, a thin wrapper over the C library's
 * string-to-long-long conversion, the pair that turns money text into integer cents and back, and
 * the yes/true word test. Each test is table driven and streams the input into the failure
 * message, so a failing row names itself. The money round trip reads cents back through a signed
 * 32-bit result and casts it to unsigned before comparing.
 */
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "encodings.h"

namespace {

TEST(McSnprintf, CutsButReportsFullLength) {
  char buf[8];
  memset(buf, '#', sizeof buf);
  // Size 4 holds three characters plus the terminator, yet the return is the length the whole
  // output needed (10), as snprintf does.
  EXPECT_EQ(mc_snprintf(buf, 4, "%s", "0123456789"), 10);
  EXPECT_STREQ(buf, "012");
  // buf[4] still holds the fill byte, so the call wrote nothing past its size limit.
  EXPECT_EQ(buf[4], '#');
  EXPECT_EQ(mc_snprintf(buf, sizeof buf, "%d-%s", 7, "ab"), 4);
  EXPECT_STREQ(buf, "7-ab");
  // Size 1 leaves room only for the terminator, so buf becomes empty while 3 is still returned.
  EXPECT_EQ(mc_snprintf(buf, 1, "abc"), 3);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(mc_snprintf(nullptr, 0, "abc"), 3);  // no byte to terminate: only measures
}

TEST(McStrtoll, IsTheLibraryConversion) {
  // used is how many characters the conversion consumed, taken from the end pointer. An
  // overflowing number saturates at LLONG_MAX but still consumes all 20 digits, and text with no
  // digits gives 0 with end left at the start.
  struct Case { const char *text; int base; long long value; size_t used; } cases[] = {
      {"  -42x", 10, -42, 5}, {"0x1F", 16, 31, 4}, {"017", 0, 15, 3},
      {"9223372036854775807", 10, LLONG_MAX, 19}, {"99999999999999999999", 10, LLONG_MAX, 20},
      {"abc", 10, 0, 0},
  };
  for (const auto &c : cases) {
    char *end = nullptr;
    EXPECT_EQ(mc_strtoll(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
  }
  EXPECT_EQ(mc_strtoll("12", nullptr, 10), 12);
}

TEST(McMoney, TextToCents) {
  struct Case { const char *text; int32_t cents; } cases[] = {
      {"0.05", 5}, {"12", 1200}, {"12.34", 1234}, {"12.34 USD", 1234}, {"12.", 1200},
      {".50", 50}, {"", 0}, {"abc", 0},
      // Not written by the system: tenths, extra digits dropped, a sign.
      {"1.5", 150}, {"1.567", 156}, {"-1.05", -105}, {"-0.05", -5}, {"+2.01", 201},
  };
  for (const auto &c : cases) EXPECT_EQ(mc_dollar_to_int(c.text), c.cents) << '"' << c.text << '"';
}

TEST(McMoney, CentsToTextAndBack) {
  // UINT32_MAX cents, 4294967295, prints as 42949672 dollars and 95 cents, the widest amount the
  // unsigned argument allows.
  struct Case { uint32_t cents; const char *text; } cases[] = {
      {0, "0.00"}, {5, "0.05"}, {100, "1.00"}, {1234, "12.34"}, {UINT32_MAX, "42949672.95"},
  };
  for (const auto &c : cases) {
    char buf[32];
    // The return counts the characters written, without the terminator.
    EXPECT_EQ(mc_int_to_dollar(c.cents, buf, sizeof buf), static_cast<int>(strlen(c.text)));
    EXPECT_STREQ(buf, c.text);
    // Amounts past 2^31 cents read back modulo 2^32, as they are stored.
    EXPECT_EQ(static_cast<uint32_t>(mc_dollar_to_int(buf)), c.cents) << buf;
  }
  char small[4];
  // Four bytes hold only "12." and the NUL, while the return of 5 is the length "12.34" needs, so
  // a caller can detect the cut by comparing the return with the size.
  EXPECT_EQ(mc_int_to_dollar(1234, small, sizeof small), 5);
  EXPECT_STREQ(small, "12.");
}

TEST(KTrueFalse, Words) {
  struct Case { const char *text; int value; } cases[] = {
      {"yes", 1}, {"YES", 1}, {"y", 1}, {"Y", 1}, {"1", 1}, {"true", 1}, {"TrUe", 1}, {"t", 1}, {"T", 1},
      {"no", 0}, {"2", 0}, {"", 0}, {nullptr, 0}, {"yes ", 0}, {"ye", 0}, {"truex", 0}, {"on", 0},
  };
  // A match needs the whole string, in any letter case: a trailing space, a prefix such as "ye", a
  // longer word or "on" all give 0, and a null pointer also gives 0.
  for (const auto &c : cases) EXPECT_EQ(K_TrueFalse(c.text), c.value) << (c.text ? c.text : "(none)");
}

}  // namespace
