#include <openssl/evp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings.h"
#include "random_bytes.h"

namespace {

// Size the encoder needs for n bytes, NUL included.
uint32_t encoded_size(uint32_t n) {
  const uint32_t chars = 4 * ((n + 2) / 3);
  return chars + (chars ? (chars - 1) / 65 : 0) + 1;
}

std::string encode(const std::string &in) {
  std::string out(encoded_size(in.size()), 'X');
  int n = i_base64_encode(reinterpret_cast<const unsigned char *>(in.data()), in.size(), out.data(),
                          out.size());
  EXPECT_EQ(n + 1u, out.size()) << in;
  EXPECT_EQ(out.back(), '\0');
  out.resize(n < 0 ? 0 : n);
  return out;
}

// Decodes into a buffer of the given size; nullopt-like -1 is kept in rc.
struct Decoded {
  int rc;
  std::string bytes;
};
Decoded decode(const std::string &in, uint32_t outsize = 1024) {
  std::string out(outsize, '\0');
  int rc = i_base64_decode(in.data(), in.size(), reinterpret_cast<unsigned char *>(out.data()), outsize);
  return {rc, rc < 0 ? std::string() : out.substr(0, rc)};
}

std::string without_newlines(std::string s) {
  std::erase(s, '\n');
  return s;
}

TEST(Base64, Rfc4648Vectors) {
  struct Case { const char *plain, *coded; } cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encode(c.plain), c.coded);
    Decoded d = decode(c.coded);
    EXPECT_EQ(d.rc, static_cast<int>(strlen(c.plain))) << c.coded;
    EXPECT_EQ(d.bytes, c.plain);
  }
}

TEST(Base64, LinesOf65CharactersWithoutFinalLineFeed) {
  struct Case { size_t n; std::vector<size_t> lines; } cases[] = {
      {3, {4}}, {48, {64}}, {49, {65, 3}}, {96, {65, 63}}, {97, {65, 65, 2}},
      {195, {65, 65, 65, 65}},
  };
  for (const auto &c : cases) {
    std::string coded = encode(std::string(c.n, 'a'));
    std::vector<size_t> lines;
    for (size_t start = 0;;) {
      size_t nl = coded.find('\n', start);
      lines.push_back((nl == std::string::npos ? coded.size() : nl) - start);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    EXPECT_EQ(lines, c.lines) << c.n << " bytes";
  }
  // 49 bytes: the break falls inside the last group, before its pad characters.
  EXPECT_EQ(encode(std::string(49, 'a')).substr(64), "Y\nQ==");
}

TEST(Base64, OutputSizeRule) {
  for (uint32_t n : {0u, 1u, 2u, 3u, 48u, 49u, 50u, 97u, 1000u}) {
    const auto in = random_bytes(n, n);
    const uint32_t need = encoded_size(n);
    // One byte short fails and writes nothing past the given size.
    std::string out(need + 8, '#');
    EXPECT_EQ(i_base64_encode(in.data(), n, out.data(), need - 1), -1) << n;
    EXPECT_EQ(out.substr(need - 1), std::string(9, '#')) << n;
    EXPECT_EQ(i_base64_encode(in.data(), n, out.data(), need), static_cast<int>(need - 1)) << n;
    EXPECT_EQ(out[need - 1], '\0');
    EXPECT_EQ(out.substr(need), std::string(8, '#')) << n;
  }
}

TEST(Base64, MatchesOpenSslOnRandomData) {
  for (uint32_t n = 0; n < 600; n += (n < 200 ? 1 : 37)) {
    const auto in = random_bytes(n, 1000 + n);
    std::string ref(4 * ((n + 2) / 3) + 1, '\0');
    ref.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(ref.data()), in.data(), n));
    const std::string ours = encode(std::string(in.begin(), in.end()));
    ASSERT_EQ(without_newlines(ours), ref) << n;
    Decoded d = decode(ours, n + 1);  // the byte stored ahead needs one spare
    ASSERT_EQ(d.rc, static_cast<int>(n));
    EXPECT_EQ(d.bytes, std::string(in.begin(), in.end()));
    // OpenSSL's own wrapped text decodes too.
    EXPECT_EQ(decode(ref, n + 1).bytes, d.bytes);
  }
}

TEST(Base64, DecoderRules) {
  struct Case { const char *text; int rc; const char *bytes; } cases[] = {
      {"", 0, ""},
      {" \t\r\n\v\f", 0, ""},
      {"Y W\nJ\r\nj", 3, "abc"},
      {"YWJj\n", 3, "abc"},
      {"Zg= =", 1, "f"},
      {"Zg==  \n", 1, "f"},
      {"Zm8=\r\n", 2, "fo"},
      {"YW*j", -1, ""},        // outside the alphabet
      {"YWJ-", -1, ""},        // the URL-safe alphabet is not this one
      {"=", -1, ""},           // pad after no character
      {"Y===", -1, ""},        // pad after one character
      {"Zg=", -1, ""},         // a second '=' must follow two characters
      {"Zg=a", -1, ""},
      {"Zg==Zg==", -1, ""},    // nothing but white space after the pads
      {"Zm8=x", -1, ""},
      {"YWJ", -1, ""},         // no whole group and no pad
      {"YWJjY", -1, ""},
      {"Zh==", -1, ""},        // spare bits of 'h' are not zero
      {"Zm9=", -1, ""},
  };
  for (const auto &c : cases) {
    Decoded d = decode(c.text);
    EXPECT_EQ(d.rc, c.rc) << '"' << c.text << '"';
    EXPECT_EQ(d.bytes, c.bytes) << '"' << c.text << '"';
  }
}

TEST(Base64, DecoderStopsAtLengthOrNul) {
  unsigned char out[16];
  EXPECT_EQ(i_base64_decode("YWJjZGVm", 4, out, sizeof out), 3);
  EXPECT_EQ(i_base64_decode("YWJj\0ZGVm", 9, out, sizeof out), 3);
  EXPECT_EQ(i_base64_decode("YWJjZ", 4, out, sizeof out), 3);
}

TEST(Base64, DecoderWithoutOutputOnlyCounts) {
  struct Case { const char *text; int rc; } cases[] = {
      {"YWJjZA==", 4}, {"YWJjZGU=", 5}, {"", 0}, {"Zh==", 1},  // spare bits unchecked
      {"YW!j", -1}, {"Zg=", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(i_base64_decode(c.text, strlen(c.text), nullptr, 0), c.rc) << c.text;
}

TEST(Base64, DecoderOutputSize) {
  // A group's second and third characters store ahead into the next byte, so
  // a padded result needs one byte more than it yields.
  struct Case { const char *text; uint32_t size; int rc; } cases[] = {
      {"YWJj", 3, 3}, {"YWJj", 2, -1}, {"Zm8=", 3, 2}, {"Zm8=", 2, -1},
      {"Zg==", 2, 1}, {"Zg==", 1, -1}, {"YWJjZA==", 4, -1}, {"YWJjZA==", 5, 4}, {"", 0, 0},
  };
  for (const auto &c : cases) {
    std::vector<unsigned char> out(c.size + 4, 0xEE);
    EXPECT_EQ(i_base64_decode(c.text, strlen(c.text), out.data(), c.size), c.rc)
        << c.text << " into " << c.size;
    for (size_t i = c.size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.text;
  }
}

}  // namespace
