/*
 * Checks the zuvuv MD5 code, an init/append/finish streaming API over a caller-owned state record,
 * against fixed digests and against OpenSSL's EVP_Digest as a reference. md5_pieces feeds the same
 * data in chunks of various sizes, so partial 64-byte blocks are buffered at every kind of split,
 * including lengths around the 55/56/64 padding boundaries. Other tests feed input from unaligned
 * addresses and check that counts of zero or less leave the state byte-for-byte unchanged. One
 * test checks the bit counter, kept as two 32-bit words with the low word first. Results are
 * compared as lower-case hex strings built by hex.
 */
#include <openssl/evp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings.h"
#include "random_bytes.h"

namespace {

std::string hex(const uint8_t *d, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // High nibble first, so a byte 0x9a becomes the characters "9a".
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

// Digest of data fed in pieces of the given size (0: all at once).
std::string md5_pieces(const std::vector<unsigned char> &data, size_t piece) {
  zuvuv_md5_state st;
  zuvuv_md5_init(&st);
  // A piece of 0 would never advance off, so it becomes the whole size. Empty data gets 1 instead;
  // the loop then does not run, and finish alone yields the empty-input digest.
  if (piece == 0) piece = data.size() ? data.size() : 1;
  for (size_t off = 0; off < data.size(); off += piece) {
    // The last piece is whatever remains, so it may be shorter than piece.
    size_t n = std::min(piece, data.size() - off);
    zuvuv_md5_append(&st, data.data() + off, static_cast<int32_t>(n));
  }
  uint8_t digest[16];
  zuvuv_md5_finish(&st, digest);
  return hex(digest, 16);
}

std::string openssl_md5(const std::vector<unsigned char> &data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // EVP_Digest returns 1 on success and sets n to the digest length, 16 for MD5.
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr), 1);
  return hex(d, n);
}

std::vector<unsigned char> bytes(const std::string &s) { return {s.begin(), s.end()}; }

TEST(Md5, Rfc1321TestSuite) {
  struct Case { const char *msg, *digest; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) EXPECT_EQ(md5_pieces(bytes(c.msg), 0), c.digest) << c.msg;
}

TEST(Md5, PiecesOfAnySizeMatchOpenSsl) {
  // Lengths around the padding boundaries (55/56/64) and a few larger ones.
  for (size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 100003}) {
    // Seeding with the length gives each size different data, reproducibly.
    const auto data = random_bytes(n, static_cast<uint32_t>(n));
    const std::string want = openssl_md5(data);
    // Pieces of 63, 64 and 65 straddle the block size. 4095 exceeds most of the lengths, which are
    // then fed in one append.
    for (size_t piece : {0, 1, 3, 63, 64, 65, 4095})
      EXPECT_EQ(md5_pieces(data, piece), want) << n << " bytes in pieces of " << piece;
  }
}

TEST(Md5, MisalignedInputMatches) {
  const auto data = random_bytes(1000, 7);
  for (size_t skip = 1; skip < 8; ++skip) {
    // The reference digest uses this vector copy; the code under test reads straight from the
    // original at an odd offset.
    std::vector<unsigned char> tail(data.begin() + skip, data.end());
    zuvuv_md5_state st;
    zuvuv_md5_init(&st);
    zuvuv_md5_append(&st, data.data() + skip, static_cast<int32_t>(tail.size()));
    uint8_t digest[16];
    zuvuv_md5_finish(&st, digest);
    EXPECT_EQ(hex(digest, 16), openssl_md5(tail)) << skip;
  }
}

TEST(Md5, CountOfZeroOrLessChangesNothing) {
  zuvuv_md5_state st;
  zuvuv_md5_init(&st);
  zuvuv_md5_append(&st, reinterpret_cast<const uint8_t *>("ab"), 2);
  // The struct copy snapshots the whole record, buffer included, so the memcmp below catches a
  // change to any byte.
  const zuvuv_md5_state before = st;
  for (int32_t n : {0, -1, INT32_MIN}) zuvuv_md5_append(&st, reinterpret_cast<const uint8_t *>("xyz"), n);
  EXPECT_EQ(memcmp(&st, &before, sizeof st), 0);
  zuvuv_md5_append(&st, reinterpret_cast<const uint8_t *>("c"), 1);
  uint8_t digest[16];
  zuvuv_md5_finish(&st, digest);
  // The digest of "abc" shows that "ab" before and "c" after the ignored calls joined up
  // correctly.
  EXPECT_EQ(hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, StateRecordKeepsBitCountLowWordFirst) {
  zuvuv_md5_state st;
  zuvuv_md5_init(&st);
  // These are MD5's standard initial chaining values for words A and D.
  EXPECT_EQ(st.abcd[0], 0x67452301u);
  EXPECT_EQ(st.abcd[3], 0x10325476u);
  // The low word carries into the high one.
  st.count[0] = 0xFFFFFFF8u;
  zuvuv_md5_append(&st, reinterpret_cast<const uint8_t *>("abc"), 3);
  // Adding 24 bits to 2^32-8 gives 2^32+16: the low word wraps to 16 and the carry makes the high
  // word 1.
  EXPECT_EQ(st.count[0], 16u);
  EXPECT_EQ(st.count[1], 1u);
  EXPECT_EQ(memcmp(st.buf + 63, "a", 1), 0);  // 2^32-8 bits: 63 bytes already buffered
  // 'a' filled the last slot of the block, which was then processed, and the remaining two bytes
  // start the next block at offset 0.
  EXPECT_EQ(memcmp(st.buf, "bc", 2), 0);
}

}  // namespace
