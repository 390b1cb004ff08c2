/*
 * Tests the helpers built on OpenSSL in encodings.h: an MD5 digest returned as upper-case hex, and
 * a base64 codec that writes 64-character lines, each closed by a line feed. Two local wrappers,
 * mc_encode and mc_decode, size their output buffers generously and fill them with '#' so an
 * unwritten byte shows. They also check for a NUL at the returned length and trim to it. Decoding
 * works on a copy because the decoder rewrites commas in its input to line feeds, and the copy is
 * handed back so tests can inspect that rewrite.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings.h"
#include "random_bytes.h"

namespace {

std::string mc_encode(const std::string &in) {
  // Twice the input plus 80 exceeds base64's 4/3 growth plus one line feed per 64 characters, so
  // the encoder never reaches the end of the buffer.
  std::string out(in.size() * 2 + 80, '#');
  int n = mc_base64_encode(reinterpret_cast<const unsigned char *>(in.data()), static_cast<int>(in.size()),
                           out.data());
  // The encoder must terminate its output exactly at the returned length; a '#' here means it did
  // not.
  EXPECT_EQ(out[n], '\0');
  out.resize(n);
  return out;
}

// Decodes a copy of the text; the copy (commas replaced) is handed back too.
struct McDecoded {
  int rc;
  std::string bytes;
  std::string text_after;
};
McDecoded mc_decode(const std::string &text, int len = -1) {
  std::string copy = text;
  // Decoding never yields more bytes than the text has characters, so text.size()+8 leaves room
  // for the output and the terminator checked below.
  std::string out(text.size() + 8, '#');
  // A negative len decodes the whole copy; a given len decodes only a prefix, while the rest of
  // the copy is still there for the decoder to touch.
  int rc = mc_base64_decode(copy.data(), len < 0 ? static_cast<int>(copy.size()) : len,
                            reinterpret_cast<unsigned char *>(out.data()));
  EXPECT_EQ(out[rc], '\0') << text;
  return {rc, out.substr(0, rc), copy};
}

TEST(McMd5, UpperCaseHex) {
  char out[33];
  memset(out, '#', sizeof out);
  // With a caller buffer the digest goes there and that same pointer is returned; 32 hex digits
  // plus the NUL need exactly 33 bytes.
  EXPECT_EQ(mc_md5("abc", 3, out), out);
  EXPECT_STREQ(out, "900150983CD24FB0D6963F7D28E17F72");
  // With a null buffer the function allocates one, which the caller releases with free.
  char *fresh = mc_md5("message digest", 14, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh, "F96B697D7CB7938D525A2F31AAF161D0");
  free(fresh);
  // A length of 0 gives null rather than the digest of empty input, and a null input gives null as
  // well.
  EXPECT_EQ(mc_md5("abc", 0, out), nullptr);
  EXPECT_EQ(mc_md5(nullptr, 3, nullptr), nullptr);
}

TEST(McBase64, EncodesInLinesOf64EachEndedByLineFeed) {
  // 48 bytes make exactly one 64-character line and 49 spill 4 characters onto a second line. 100
  // bytes give 64, 64 and 8, since the 4 leftover bytes encode to two padded groups. Empty input
  // produces no lines at all.
  struct Case { size_t n; std::vector<size_t> lines; } cases[] = {
      {0, {}}, {1, {4}}, {48, {64}}, {49, {64, 4}}, {96, {64, 64}}, {100, {64, 64, 8}},
  };
  for (const auto &c : cases) {
    const auto bytes = random_bytes(c.n, 3);
    std::string coded = mc_encode(std::string(bytes.begin(), bytes.end()));
    std::vector<size_t> lines;
    // Every line, the last one included, must end with a line feed, so a trailing fragment fails
    // the test.
    for (size_t start = 0; start < coded.size();) {
      size_t nl = coded.find('\n', start);
      ASSERT_NE(nl, std::string::npos) << c.n << ": the last line has no line feed";
      lines.push_back(nl - start);
      start = nl + 1;
    }
    EXPECT_EQ(lines, c.lines) << c.n;
    EXPECT_EQ(mc_decode(coded).bytes, std::string(bytes.begin(), bytes.end())) << c.n;
  }
  EXPECT_EQ(mc_encode("abc"), "YWJj\n");
}

TEST(McBase64, DecodeKeepsWhatCameBeforeAnError) {
  const std::string line(64, 'A');  // 48 zero bytes
  // Decoding stops at the first invalid character or at padding but keeps every complete group
  // before it. A group may span a line break, and an unfinished trailing group is dropped.
  struct Case { std::string text; std::string bytes; } cases[] = {
      {"YWJj", "abc"},
      {"YWJj,ZGVm", "abcdef"},                // commas are line feeds
      {"YWJj\n*ZGVm\n", "abc"},               // error in the second line
      {"YWJj\nZGVm\nZG*m\n", "abcdef"},
      {"YWJjZA==\nYWJj\n", "abcd"},           // data after the padding
      {"YWJ\njZGVm\n", "abcdef"},             // a group split over two lines
      {"YWJj\nZGV", "abc"},                   // unfinished last group
      {line + "\nYW*j\n", std::string(48, '\0')},
      {"*", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    McDecoded d = mc_decode(c.text);
    EXPECT_EQ(d.bytes, c.bytes) << c.text;
    // The return value counts the decoded bytes, so it must match the expected length even when
    // decoding stopped early.
    EXPECT_EQ(d.rc, static_cast<int>(c.bytes.size())) << c.text;
  }
}

TEST(McBase64, DecodeRewritesCommasEvenWhenItFails) {
  EXPECT_EQ(mc_decode("YW*j,Zm9v,").text_after, "YW*j\nZm9v\n");
  // The whole text up to its NUL, also past the decoded length.
  McDecoded d = mc_decode("YWJj,ZGVm", 4);
  EXPECT_EQ(d.bytes, "abc");
  EXPECT_EQ(d.text_after, "YWJj\nZGVm");
}

}  // namespace
