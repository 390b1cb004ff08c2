// The mc_ digest and base64 helpers: thin layers over OpenSSL's EVP, in the
// forms package modules expect (upper-case hex, 64-character EVP lines).
#include "encodings.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using EncodeCtx = std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)>;

EncodeCtx new_encode_ctx() { return {EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free}; }

}  // namespace

extern "C" char *mc_md5(const void *data, size_t len, char *out) {
  if (data == nullptr || len == 0) return nullptr;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data, len, digest, &n, EVP_md5(), nullptr) != 1 || n != 16) return nullptr;
  char *text = out ? out : static_cast<char *>(malloc(33));
  if (text == nullptr) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  for (unsigned int i = 0; i < n; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  text[32] = '\0';
  return text;
}

extern "C" int mc_base64_encode(const unsigned char *in, int inlen, char *out) {
  out[0] = '\0';
  auto ctx = new_encode_ctx();
  if (!ctx) return 0;
  EVP_EncodeInit(ctx.get());
  int n = 0;
  if (in != nullptr && inlen > 0 &&
      EVP_EncodeUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out), &n, in, inlen) != 1)
    n = 0;
  int tail = 0;
  EVP_EncodeFinal(ctx.get(), reinterpret_cast<unsigned char *>(out) + n, &tail);
  out[n + tail] = '\0';
  return n + tail;
}

extern "C" int mc_base64_decode(char *text, int len, unsigned char *out) {
  if (text == nullptr) {
    out[0] = '\0';
    return 0;
  }
  // Commas stand for line feeds, in the caller's text itself.
  for (char *p = text; *p; ++p)
    if (*p == ',') *p = '\n';

  auto ctx = new_encode_ctx();
  int total = 0;
  if (ctx && len > 0) {
    EVP_DecodeInit(ctx.get());
    // Line by line, each line that ends on a whole group is flushed at once,
    // so an error further on cannot take back what was already decoded.
    const char *p = text;
    const char *const end = text + len;
    bool more = true;
    while (more && p < end) {
      const char *nl = static_cast<const char *>(memchr(p, '\n', end - p));
      const char *line_end = nl ? nl + 1 : end;
      int n = 0;
      const int rv = EVP_DecodeUpdate(ctx.get(), out + total, &n, reinterpret_cast<const unsigned char *>(p),
                                      static_cast<int>(line_end - p));
      p = line_end;
      total += n;  // on an error, the whole chunks that came before it
      if (rv < 0) break;
      more = rv > 0 && p < end;  // 0: the padding ended the data
      if (EVP_ENCODE_CTX_num(ctx.get()) % 4 == 0 || !more) {
        int tail = 0;
        if (EVP_DecodeFinal(ctx.get(), out + total, &tail) != 1) break;
        total += tail;
        EVP_DecodeInit(ctx.get());
      }
    }
  }
  out[total] = '\0';
  return total;
}
