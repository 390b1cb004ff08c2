// MD5 (RFC 1321) over a caller-owned state record. Whole blocks are transformed
// straight from the caller's bytes; only a trailing partial block is copied.
#include "encodings.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Reads a little-endian word whatever the host's byte order; memcpy allows the caller's bytes to
// sit at any alignment.
uint32_t load_le32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Writes the word back in little-endian order, the layout used for the digest and for the length
// field.
void store_le32(uint8_t *p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

// The four round steps. The parts that do not depend on b (the latest result)
// are summed first so that they overlap with the previous step.
template <uint32_t K, int S>
inline void step_f(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
  // The F function, d ^ (b & (c ^ d)), chooses c where b has a 1 bit and d elsewhere.
  a += x + K;
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, S) + b;
}

template <uint32_t K, int S>
inline void step_g(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
  // (b & d) | (c & ~d) as a sum: the two terms never share a bit.
  a += x + K + (c & ~d);
  // The b-dependent part comes last, after the terms already summed.
  a += b & d;
  a = std::rotl(a, S) + b;
}

template <uint32_t K, int S>
inline void step_h(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
  // H is the parity of the three words.
  a += x + K;
  a += b ^ (c ^ d);
  a = std::rotl(a, S) + b;
}

template <uint32_t K, int S>
inline void step_i(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
  a += x + K;
  a += c ^ (b | ~d);
  a = std::rotl(a, S) + b;
}

// The block transform of RFC 1321 over consecutive 64-byte blocks.
void md5_process(uint32_t abcd[4], const uint8_t *data, size_t blocks) {
  // Working copies; the state is written back only after all blocks are done.
  uint32_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(data + 4 * i);
    // Saved for the feed-forward addition after the 64 steps.
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    // Round 1 takes words 0 to 15 in order, and each step rotates which register is the target.
    step_f<0xd76aa478, 7>(a, b, c, d, x[0]);
    step_f<0xe8c7b756, 12>(d, a, b, c, x[1]);
    step_f<0x242070db, 17>(c, d, a, b, x[2]);
    step_f<0xc1bdceee, 22>(b, c, d, a, x[3]);
    step_f<0xf57c0faf, 7>(a, b, c, d, x[4]);
    step_f<0x4787c62a, 12>(d, a, b, c, x[5]);
    step_f<0xa8304613, 17>(c, d, a, b, x[6]);
    step_f<0xfd469501, 22>(b, c, d, a, x[7]);
    step_f<0x698098d8, 7>(a, b, c, d, x[8]);
    step_f<0x8b44f7af, 12>(d, a, b, c, x[9]);
    step_f<0xffff5bb1, 17>(c, d, a, b, x[10]);
    step_f<0x895cd7be, 22>(b, c, d, a, x[11]);
    step_f<0x6b901122, 7>(a, b, c, d, x[12]);
    step_f<0xfd987193, 12>(d, a, b, c, x[13]);
    step_f<0xa679438e, 17>(c, d, a, b, x[14]);
    step_f<0x49b40821, 22>(b, c, d, a, x[15]);

    // Round 2 takes word (1 + 5i) mod 16: 1, 6, 11, 0 and so on.
    step_g<0xf61e2562, 5>(a, b, c, d, x[1]);
    step_g<0xc040b340, 9>(d, a, b, c, x[6]);
    step_g<0x265e5a51, 14>(c, d, a, b, x[11]);
    step_g<0xe9b6c7aa, 20>(b, c, d, a, x[0]);
    step_g<0xd62f105d, 5>(a, b, c, d, x[5]);
    step_g<0x02441453, 9>(d, a, b, c, x[10]);
    step_g<0xd8a1e681, 14>(c, d, a, b, x[15]);
    step_g<0xe7d3fbc8, 20>(b, c, d, a, x[4]);
    step_g<0x21e1cde6, 5>(a, b, c, d, x[9]);
    step_g<0xc33707d6, 9>(d, a, b, c, x[14]);
    step_g<0xf4d50d87, 14>(c, d, a, b, x[3]);
    step_g<0x455a14ed, 20>(b, c, d, a, x[8]);
    step_g<0xa9e3e905, 5>(a, b, c, d, x[13]);
    step_g<0xfcefa3f8, 9>(d, a, b, c, x[2]);
    step_g<0x676f02d9, 14>(c, d, a, b, x[7]);
    step_g<0x8d2a4c8a, 20>(b, c, d, a, x[12]);

    // Round 3 takes word (5 + 3i) mod 16: 5, 8, 11, 14, 1 and so on.
    step_h<0xfffa3942, 4>(a, b, c, d, x[5]);
    step_h<0x8771f681, 11>(d, a, b, c, x[8]);
    step_h<0x6d9d6122, 16>(c, d, a, b, x[11]);
    step_h<0xfde5380c, 23>(b, c, d, a, x[14]);
    step_h<0xa4beea44, 4>(a, b, c, d, x[1]);
    step_h<0x4bdecfa9, 11>(d, a, b, c, x[4]);
    step_h<0xf6bb4b60, 16>(c, d, a, b, x[7]);
    step_h<0xbebfbc70, 23>(b, c, d, a, x[10]);
    step_h<0x289b7ec6, 4>(a, b, c, d, x[13]);
    step_h<0xeaa127fa, 11>(d, a, b, c, x[0]);
    step_h<0xd4ef3085, 16>(c, d, a, b, x[3]);
    step_h<0x04881d05, 23>(b, c, d, a, x[6]);
    step_h<0xd9d4d039, 4>(a, b, c, d, x[9]);
    step_h<0xe6db99e5, 11>(d, a, b, c, x[12]);
    step_h<0x1fa27cf8, 16>(c, d, a, b, x[15]);
    step_h<0xc4ac5665, 23>(b, c, d, a, x[2]);

    // Round 4 takes word 7i mod 16: 0, 7, 14, 5 and so on.
    step_i<0xf4292244, 6>(a, b, c, d, x[0]);
    step_i<0x432aff97, 10>(d, a, b, c, x[7]);
    step_i<0xab9423a7, 15>(c, d, a, b, x[14]);
    step_i<0xfc93a039, 21>(b, c, d, a, x[5]);
    step_i<0x655b59c3, 6>(a, b, c, d, x[12]);
    step_i<0x8f0ccc92, 10>(d, a, b, c, x[3]);
    step_i<0xffeff47d, 15>(c, d, a, b, x[10]);
    step_i<0x85845dd1, 21>(b, c, d, a, x[1]);
    step_i<0x6fa87e4f, 6>(a, b, c, d, x[8]);
    step_i<0xfe2ce6e0, 10>(d, a, b, c, x[15]);
    step_i<0xa3014314, 15>(c, d, a, b, x[6]);
    step_i<0x4e0811a1, 21>(b, c, d, a, x[13]);
    step_i<0xf7537e82, 6>(a, b, c, d, x[4]);
    step_i<0xbd3af235, 10>(d, a, b, c, x[11]);
    step_i<0x2ad7d2bb, 15>(c, d, a, b, x[2]);
    step_i<0xeb86d391, 21>(b, c, d, a, x[9]);

    // The block's result is added to the chaining values it started from.
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  abcd[0] = a;
  abcd[1] = b;
  abcd[2] = c;
  abcd[3] = d;
}

}  // namespace

// Zero bits counted and the RFC 1321 starting chaining values.
extern "C" void zuvuv_md5_init(zuvuv_md5_state *state) {
  state->count[0] = state->count[1] = 0;
  state->abcd[0] = 0x67452301;
  state->abcd[1] = 0xefcdab89;
  state->abcd[2] = 0x98badcfe;
  state->abcd[3] = 0x10325476;
}

extern "C" void zuvuv_md5_append(zuvuv_md5_state *state, const uint8_t *data, int32_t nbytes) {
  // Zero or negative lengths leave the state as it was.
  if (nbytes <= 0) return;
  size_t left = static_cast<size_t>(nbytes);
  // Bytes waiting in buf: the bit count divided by 8, modulo 64. Example: after 70 bytes, count[0]
  // is 560 and used is 6.
  const size_t used = (state->count[0] >> 3) & 63;

  // The bit count is 64 bits wide, kept as two words.
  const uint32_t bits = static_cast<uint32_t>(nbytes) << 3;
  // nbytes * 8 spills into the high word by nbytes >> 29.
  state->count[1] += static_cast<uint32_t>(nbytes) >> 29;
  state->count[0] += bits;
  // Carry when the low word wrapped.
  if (state->count[0] < bits) ++state->count[1];

  if (used > 0) {
    const size_t take = left < 64 - used ? left : 64 - used;
    std::memcpy(state->buf + used, data, take);
    data += take;
    left -= take;
    // The block is still partial, so everything given is buffered and there is nothing to
    // transform yet.
    if (used + take < 64) return;
    md5_process(state->abcd, state->buf, 1);
  }
  // Whole blocks are read straight from the caller's bytes; left / 64 may be zero.
  md5_process(state->abcd, data, left / 64);
  data += left / 64 * 64;
  left %= 64;
  // The rest goes to the start of buf, which is either empty or was just transformed.
  if (left > 0) std::memcpy(state->buf, data, left);
}

extern "C" void zuvuv_md5_finish(zuvuv_md5_state *state, uint8_t digest[16]) {
  // Message end: a 1 bit, zeros up to 56 bytes into a block, then the bit count.
  static const uint8_t kPadding[64] = {0x80};
  // The length is taken before padding, because the appends below raise the count.
  uint8_t length[8];
  store_le32(length, state->count[0]);
  store_le32(length + 4, state->count[1]);
  const uint32_t used = (state->count[0] >> 3) & 63;
  // Padding reaches 56 bytes into a block. Example: with 10 bytes used, 46 are added; with 60
  // used, 60 are added, ending 56 bytes into the next block.
  zuvuv_md5_append(state, kPadding, static_cast<int32_t>((used < 56 ? 56 : 120) - used));
  zuvuv_md5_append(state, length, 8);
  // The digest is the four chaining words in little-endian order.
  for (int i = 0; i < 4; ++i) store_le32(digest + 4 * i, state->abcd[i]);
}
