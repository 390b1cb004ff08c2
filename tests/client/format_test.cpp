// The library's printf engine: its differences from the C library, its
// buffer and descriptor forms.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "korvane_client.h"

namespace {

// Formats into a 256-byte stack buffer, so longer results come back cut; every case in the table
// stays well under that.
std::string fmt(const char *format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  K_vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

}  // namespace

TEST(KFormat, TableOfConversions) {
  struct Case {
    std::string got, want;
  };
  // A null char pointer given to %s prints <NULL> instead of being read.
  const char *null_text = nullptr;
  // %D, %O and %U act as d, o and u; precision is ignored on integers; %05d pads after the sign;
  // %c keeps only the low byte of 0x141 (0x41, A) and ignores width; %p has no 0x prefix; %05s
  // pads strings with zeros.
  const Case cases[] = {
      {fmt("%d|%i|%D", 42, -7, 0), "42|-7|0"},
      {fmt("%5d", -12), "   -12"},
      {fmt("%05d", -12), "-0012"},
      {fmt("%-5d|", -12), "-12   |"},
      {fmt("%.3d", 5), "5"},
      {fmt("%*d", 4, 7), "   7"},
      {fmt("%o %O %u %U", 8u, 9u, 10u, 11u), "10 11 10 11"},
      {fmt("%x %X %04x", 255u, 255u, 10u), "ff FF 000a"},
      {fmt("%ld", -9000000000L), "-9000000000"},
      {fmt("%lld %llu", -1LL, 18446744073709551615ull), "-1 18446744073709551615"},
      {fmt("%zu", static_cast<size_t>(1) << 40), "1099511627776"},
      {fmt("%5c|", 0x141), "A|"},
      {fmt("%s", null_text), "<NULL>"},
      {fmt("[%.0s]", "abc"), "[]"},
      {fmt("[%5.s]", "abc"), "[]"},
      {fmt("[%8.2s]", "abcdef"), "[ab]"},
      {fmt("[%5s]", "ab"), "[   ab]"},
      {fmt("[%05s]", "ab"), "[000ab]"},
      {fmt("[%-5s]", "ab"), "[ab   ]"},
      {fmt("[%.*s]", 2, "abcdef"), "[ab]"},
      {fmt("%p", reinterpret_cast<void *>(0xbeef)), "beef"},
      {fmt("%.2f", 12.5), "12.50"},
      {fmt("%8.2f", -1.5), "   -1.50"},
      {fmt("%08.2f", -1.5), "-0001.50"},
      {fmt("%-08.2f|", 1.5), "1.500000|"},
      {fmt("%e", 1000.0), "1.000000e+03"},
      {fmt("%g %G", 0.0001, 1e20), "0.0001 1E+20"},
      {fmt("100%%"), "100%"},
      {fmt("%5%"), "%"},
      {fmt("%q"), "???????"},
      {fmt("%+d", 5), "???????d"},
      {fmt("%hd", 5), "???????d"},
      {fmt("% d|%#x|%n", 1, 2), "???????d|???????x|???????"},
      {fmt("%jd %Lf", 1, 2.0), "???????d ???????f"},
      {fmt("abc%"), "abc**end of format**"},
      {fmt("abc%-05"), "abc**end of format**"},
  };
  // The + and space flags, #, the h, j and L lengths, %n and unknown letters print seven question
  // marks, then the conversion letter once one is reached; a format ending inside a conversion
  // appends **end of format**.
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(KFormat, SnprintfCutsAndCounts) {
  char buf[8] = "zzzzzzz";
  // The return is the full length the output would have; size 0 writes nothing, and size 3 keeps
  // two characters plus the terminator.
  EXPECT_EQ(K_snprintf(buf, 0, "abc"), 3);
  EXPECT_STREQ(buf, "zzzzzzz");
  EXPECT_EQ(K_snprintf(buf, 3, "abcdef"), 6);
  EXPECT_STREQ(buf, "ab");
  // 10 is 6 + 1 + 3, though only the first 7 characters fit.
  EXPECT_EQ(K_snprintf(buf, sizeof buf, "%s-%d", "xyzxyz", 123), 10);
  EXPECT_STREQ(buf, "xyzxyz-");
}

// Widths are read whole, and a count that an int cannot hold is -1 with no
// more output, as the C library answers, rather than a wrapped number.
// (g++ checks these formats as printf's and warns about the very overflow
// under test.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"
TEST(KFormat, LargeWidthsAreExactOrRefused) {
  char buf[8] = "zzzzzzz";
  // 1234567 still fits an int, so the count is exact while the buffer holds only the first seven
  // padding spaces.
  EXPECT_EQ(K_snprintf(buf, sizeof buf, "%1234567d", 1), 1234567);
  EXPECT_STREQ(buf, "       ");
  // A huge precision on a short string only limits it: ab| counts 3.
  EXPECT_EQ(K_snprintf(buf, sizeof buf, "%.1234567s|", "ab"), 3);
  // A width beyond INT_MAX, or INT_MIN through *, gives -1; with INT_MIN the 1 is written
  // left-justified before output stops, as the buffer shows.
  EXPECT_EQ(K_snprintf(buf, sizeof buf, "%99999999999d|", 1), -1);
  EXPECT_EQ(K_snprintf(buf, sizeof buf, "%*d|", INT_MIN, 1), -1);
  EXPECT_STREQ(buf, "1      ");
  char *s = reinterpret_cast<char *>(1);
  // ab plus INT_MAX padding exceeds an int, so the call fails and sets the pointer to null; it
  // starts at 1 to prove it is overwritten.
  EXPECT_EQ(K_asprintf(&s, "%s%*d", "ab", INT_MAX, 1), -1);
  EXPECT_EQ(s, nullptr);
}
#pragma GCC diagnostic pop

TEST(KFormat, AsprintfGivesKMallocStringOrNull) {
  char *s = reinterpret_cast<char *>(1);
  // An empty result returns 0 and allocates nothing: the pointer comes back null, not an empty
  // block.
  EXPECT_EQ(K_asprintf(&s, "%s", ""), 0);
  EXPECT_EQ(s, nullptr);
  std::string big(3000, 'q');
  EXPECT_EQ(K_asprintf(&s, "<%s>", big.c_str()), 3002);
  EXPECT_EQ(std::string(s), "<" + big + ">");
  // The result is a library block, so it is released with K_free.
  K_free(s);
}

TEST(KFormat, DescriptorOutputGoesThroughCacheAndReportsFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string big(1500, 'a');
  // 1500 characters plus | and 7 make 1502; the write end is closed next so the read loop stops at
  // end of file.
  EXPECT_EQ(K_dprintf(fds[1], "%s|%d", big.c_str(), 7), 1502);
  close(fds[1]);
  std::string got;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  EXPECT_EQ(got, big + "|7");

  // An invalid descriptor answers -1.
  EXPECT_EQ(K_dprintf(-1, "x"), -1);
}

TEST(KFormat, PrintfWritesOnDescriptorZero) {
  // K_printf writes on descriptor 0, so it is saved, pointed at a pipe, then at a read-only
  // /dev/null to force a failed write, and restored before closing.
  int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[1], 0);
  EXPECT_EQ(K_printf("on %d", 0), 4);
  char got[8] = {};
  EXPECT_EQ(read(fds[0], got, sizeof got), 4);
  EXPECT_STREQ(got, "on 0");
  int ro = open("/dev/null", O_RDONLY);
  dup2(ro, 0);
  EXPECT_EQ(K_printf("lost"), -1);
  dup2(saved, 0);
  close(saved);
  close(ro);
  close(fds[0]);
  close(fds[1]);
}

TEST(KFormat, StreamOutput) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(K_fprintf(f, "%s=%u", "k", 5u), 3);
  rewind(f);
  char got[8] = {};
  ASSERT_NE(fgets(got, sizeof got, f), nullptr);
  EXPECT_STREQ(got, "k=5");
  fclose(f);
}
