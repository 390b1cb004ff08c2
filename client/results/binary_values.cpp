// Base64-coded response values and cells, decoded into malloc blocks.
#include <cstdlib>
#include <cstring>

#include "encodings.h"
#include "korvane_client.h"

namespace {

// The output block is as long as the text, which is more than base64 can decode to. It comes from
// malloc, so K_FreeBinaryCell releases it, not K_free.
unsigned char *decode(const char *text, int *length) {
  if (length) *length = 0;
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  if (n == 0 || n > UINT32_MAX) return nullptr;
  auto *out = static_cast<unsigned char *>(std::malloc(n));
  if (!out) return nullptr;
  int got = i_base64_decode(text, static_cast<uint32_t>(n), out, static_cast<uint32_t>(n));
  // A decoder result of zero or less gives null, with length left at 0.
  if (got <= 0) {
    std::free(out);
    return nullptr;
  }
  if (length) *length = got;
  return out;
}

}  // namespace

extern "C" {

unsigned char *K_ResponseBinaryParam(K_CONN *conn, unsigned long handle, const char *key, int *length) {
  return decode(K_ResponseParam(conn, handle, key), length);
}

unsigned char *K_GetBinaryCell(K_CONN *conn, unsigned long handle, const char *column, int row, int *length) {
  return decode(K_GetCell(conn, handle, column, row), length);
}

void K_FreeBinaryCell(unsigned char *block) { std::free(block); }

int K_TransBinaryKeyVal(K_CONN *conn, unsigned long handle, const char *key, const unsigned char *bytes,
                        uint32_t length) {
  // Null or empty input adds nothing and returns 0.
  if (!bytes || length == 0) return 0;
  // For 5 bytes, chars is 4 * 2 = 8 and size is 8 + 0 + 2 = 10.
  uint64_t chars = 4 * ((uint64_t{length} + 2) / 3);
  uint64_t size = chars + chars / 32 + 2;  // room for the encoder's line breaks
  if (size > UINT32_MAX) return 0;
  auto *text = static_cast<char *>(K_malloc(static_cast<uint32_t>(size)));
  if (!text) return 0;
  int n = i_base64_encode(bytes, length, text, static_cast<uint32_t>(size));
  int r = 0;
  if (n >= 0) {
    // Line breaks from the encoder are removed in place before the text becomes the parameter
    // value.
    char *out = text;
    for (const char *p = text; *p; ++p)
      if (*p != '\r' && *p != '\n') *out++ = *p;
    *out = '\0';
    r = K_TransParam_Add(conn, handle, key, text);
  }
  K_free(text);
  return r;
}

}  // extern "C"
