// The base64 form stored in installer.xml: the support codec's 65-character
// lines, with ',' for each line break so the value stays on one line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encodings.h"
#include "i_installer_db.h"

extern "C" char *base64_encode(const void *data, size_t len) {
  // Empty input gives null. len is capped so that the uint32_t casts and the computed output size
  // stay in range.
  if (!data || len == 0 || len > UINT32_MAX / 2) return nullptr;
  const size_t chars = 4 * ((len + 2) / 3);
  // For example, 100 bytes give 4*34 = 136 characters, (136-1)/65 = 2 line breaks and a NUL, for
  // 139 bytes.
  const size_t size = chars + (chars - 1) / 65 + 1;
  char *out = static_cast<char *>(std::malloc(size));
  if (!out) return nullptr;
  if (i_base64_encode(static_cast<const unsigned char *>(data), static_cast<uint32_t>(len), out,
                      static_cast<uint32_t>(size)) < 0) {
    std::free(out);
    return nullptr;
  }
  // The codec's line breaks become commas, so 136 characters are stored as 65, a comma, 65, a
  // comma, and 6.
  std::replace(out, out + std::strlen(out), '\n', ',');
  return out;
}

extern "C" char *base64_decode(const char *text, size_t len, size_t *outlen) {
  if (outlen) *outlen = 0;
  if (!text || len > UINT32_MAX / 2) return nullptr;
  // Reads only up to the first NUL within len, then turns commas back into the line breaks the
  // codec expects.
  std::string lines(text, strnlen(text, len));
  std::replace(lines.begin(), lines.end(), ',', '\n');
  // Decoded bytes never outnumber the text's characters, so that count plus one holds them along
  // with a terminating NUL.
  auto *out = static_cast<unsigned char *>(std::malloc(lines.size() + 1));
  if (!out) return nullptr;
  const int n = i_base64_decode(lines.data(), static_cast<uint32_t>(lines.size()), out,
                                static_cast<uint32_t>(lines.size() + 1));
  // Zero decoded bytes counts as failure, so an empty text gives null.
  if (n <= 0) {
    std::free(out);
    return nullptr;
  }
  out[n] = '\0';
  if (outlen) *outlen = static_cast<size_t>(n);
  return reinterpret_cast<char *>(out);
}
