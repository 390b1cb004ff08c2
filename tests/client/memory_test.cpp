// The allocator, bounded string copies and K_buf growth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korvane_client.h"

TEST(KMemory, MallocAndFreeEdges) {
  // A zero-size request gives null, and K_free accepts null.
  EXPECT_EQ(K_malloc(0), nullptr);
  K_free(nullptr);
  void *p = K_malloc(16);
  ASSERT_NE(p, nullptr);
  uint32_t size;
  // Eight bytes before each block the allocator keeps a 32-bit word holding the requested size.
  std::memcpy(&size, static_cast<char *>(p) - 8, 4);
  EXPECT_EQ(size, 16u);
  K_free(p);
}

TEST(KMemory, ReallocKeepsLeadingBytesAndHandlesZeroAndNull) {
  auto *p = static_cast<char *>(K_realloc(nullptr, 8));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcdefgh", 8);
  // Shrinking keeps the leading bytes, and growing from 3 to 100 keeps them again.
  auto *q = static_cast<char *>(K_realloc(p, 3));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::string(q, 3), "abc");
  auto *r = static_cast<char *>(K_realloc(q, 100));
  EXPECT_EQ(std::string(r, 3), "abc");
  // A new size of 0 returns null.
  EXPECT_EQ(K_realloc(r, 0), nullptr);
}

TEST(KMemory, StrdupOfNullAndEmptyGivesEmptyBlock) {
  // Null and empty input both give a fresh empty string that must be released with K_free.
  for (const char *in : {static_cast<const char *>(nullptr), ""}) {
    char *s = K_strdup(in);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    K_free(s);
  }
  char *s = K_strdup("korvane");
  EXPECT_STREQ(s, "korvane");
  K_free(s);
}

TEST(KMemory, StrlcpyAndStrlcat) {
  char d[8] = "zzzzzzz";
  // Returns 1 when it copied, even when cut to size - 1 characters; a null argument or size 0
  // returns 0 and leaves d as it was.
  EXPECT_EQ(K_strlcpy(d, "abcdef", 4), 1);
  EXPECT_STREQ(d, "abc");
  EXPECT_EQ(K_strlcpy(nullptr, "a", 4), 0);
  EXPECT_EQ(K_strlcpy(d, nullptr, 4), 0);
  EXPECT_EQ(K_strlcpy(d, "a", 0), 0);
  EXPECT_STREQ(d, "abc");

  char e[8] = "abc";
  EXPECT_EQ(K_strlcat(e, "xyz", 4), 1);  // nothing fits
  EXPECT_STREQ(e, "abc");
  EXPECT_EQ(K_strlcat(e, "xyz", 3), 0);  // already longer than size - 1
  EXPECT_STREQ(e, "abc");
  // Size 6 leaves room for two of the three characters, giving abcxy.
  EXPECT_EQ(K_strlcat(e, "xyz", 6), 1);
  EXPECT_STREQ(e, "abcxy");
  EXPECT_EQ(K_strlcat(e, "q", 0), 0);
}

TEST(KBuf, GrowthFollowsBlockSize) {
  K_buf *b = K_buf_create();
  // A new buffer owns no storage until its first byte.
  EXPECT_EQ(b->capacity, 0u);
  EXPECT_EQ(K_buf_peek(b), nullptr);
  K_buf_add_byte(b, 'x');
  // Capacity grows in multiples of block_size, 1024 by default, and keeps room for a terminator:
  // 1024 bytes need 1025, hence 2048.
  EXPECT_EQ(b->capacity, 1024u);
  std::string more(1023, 'y');
  K_buf_add_bytes(b, more.data(), 1023);
  EXPECT_EQ(K_buf_len(b), 1024u);
  EXPECT_EQ(b->capacity, 2048u);
  EXPECT_EQ(b->data[1024], '\0');

  K_buf_set_block_size(b, 0);  // refused
  EXPECT_EQ(b->block_size, 1024u);
  K_buf_set_block_size(b, 7);
  K_buf_add_bytes(b, more.data(), 1023);  // room needed 2048 fits: no growth
  EXPECT_EQ(b->capacity, 2048u);
  K_buf_add_byte(b, 'z');  // room needed 2049: the next multiple of 7
  // 2049 rounded up to a multiple of 7 is 293 * 7 = 2051.
  EXPECT_EQ(b->capacity, 2051u);
  K_buf_cancel(b);
}

TEST(KBuf, AppendTruncateMergeFinish) {
  K_buf *b = K_buf_create();
  K_buf_add_str(b, nullptr);
  K_buf_add_str(b, "");
  K_buf_add_bytes(b, nullptr, 3);
  EXPECT_EQ(K_buf_len(b), 0u);
  K_buf_add_str(b, "id=");
  // The largest 64-bit value prints all twenty digits.
  K_buf_add_uint(b, 18446744073709551615ull);
  EXPECT_STREQ(K_buf_peek(b), "id=18446744073709551615");
  K_buf_truncate(b, 2);
  EXPECT_STREQ(K_buf_peek(b), "id");
  K_buf_truncate(b, 5);  // longer: nothing
  EXPECT_EQ(K_buf_len(b), 2u);

  K_buf *c = K_buf_create();
  K_buf_add_str(c, "-tail");
  // The bytes of c are appended to b.
  K_buf_merge(b, c);
  char *data;
  uint32_t len;
  // Finish hands over the data as a K_free block together with its length.
  K_buf_finish(b, &data, &len);
  EXPECT_EQ(len, 7u);
  EXPECT_STREQ(data, "id-tail");
  K_free(data);

  K_buf *empty = K_buf_create();
  data = reinterpret_cast<char *>(1);
  // An empty buffer finishes as a null pointer and length 0.
  K_buf_finish(empty, &data, &len);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(len, 0u);
}

// The connection's proxy settings are library blocks (size word in front),
// released with K_free by K_DestroyConn; a system block there would be a
// mismatched release.
TEST(Memory, ConnectionProxyStringsAreLibraryBlocks) {
  // Reads the size word the allocator keeps eight bytes before each block, as checked in
  // MallocAndFreeEdges.
  auto size_word = [](const void *block) {
    uint32_t size;
    std::memcpy(&size, static_cast<const unsigned char *>(block) - 8, sizeof size);
    return size;
  };
  K_CONN conn = nullptr;
  K_InitConn(&conn);
  ASSERT_EQ(K_SetProxyHost(&conn, "proxy.example", 3128, "HTTP"), 1);
  ASSERT_EQ(K_SetProxyUser(&conn, "user1", "secret"), 1);
  ASSERT_EQ(K_SetProxyLocalNets(&conn, "localhost,10.0.0.0/8", nullptr, 0), 1);
  // Each string block's size counts the terminator, hence sizeof of the literal.
  EXPECT_EQ(size_word(conn->proxy.host), sizeof "proxy.example");
  EXPECT_EQ(size_word(conn->proxy.user), sizeof "user1");
  EXPECT_EQ(size_word(conn->proxy.password), sizeof "secret");
  ASSERT_EQ(conn->proxy.noproxy_count, 2);
  EXPECT_EQ(size_word(conn->proxy.noproxy[0].suffix), sizeof "localhost");
  // The no-proxy list is itself one block sized for its two entries.
  EXPECT_EQ(size_word(conn->proxy.noproxy), 2 * sizeof(zuvuv_noproxy_entry));
  K_DestroyConn(&conn);
  // K_DestroyConn also resets the handle to null.
  EXPECT_EQ(conn, nullptr);
}
