// The stored password's cipher: Blowfish-CBC with a fixed IV. Blowfish lives
// in OpenSSL's legacy provider, which is loaded into a private library context
// so that the default context (used by TLS) stays as configured.
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"

namespace {

// The Blowfish key length in bytes; the stored key text must decode to at least this many bytes.
constexpr int kKeyBytes = 16;
// Encryption and decryption both use this IV, so decrypting needs only the key and the stored
// text.
constexpr unsigned char kIv[8] = {0x5b, 0x1e, 0x07, 0xc9, 0xa2, 0xd4, 0xf3, 0x86};

using korvane::MallocText;

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// Fetched once; kept for the life of the process.
const EVP_CIPHER *blowfish_cbc() {
  // The static initializer runs once, so the context and providers are made on the first call. A
  // failure at any step caches null, and every later call fails as well.
  static const EVP_CIPHER *cipher = [] {
    OSSL_LIB_CTX *ctx = OSSL_LIB_CTX_new();
    if (!ctx) return static_cast<EVP_CIPHER *>(nullptr);
    if (!OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default"))
      return static_cast<EVP_CIPHER *>(nullptr);
    return EVP_CIPHER_fetch(ctx, "BF-CBC", nullptr);
  }();
  return cipher;
}

// The first 16 bytes of the decoded key text; empty when it is shorter.
std::vector<unsigned char> key_bytes(const char *key) {
  // K_generate_key's 16 random bytes decode back to exactly 16. A longer decode keeps only its
  // first 16 bytes, and a shorter one gives an empty key that callers treat as failure.
  size_t len = 0;
  MallocText raw(base64_decode(key, std::strlen(key), &len));
  if (!raw || len < kKeyBytes) return {};
  return {raw.get(), raw.get() + kKeyBytes};
}

bool run_cipher(bool encrypt, const std::vector<unsigned char> &key, const unsigned char *in,
                size_t inlen, std::vector<unsigned char> &out) {
  const EVP_CIPHER *cipher = blowfish_cbc();
  // The output is sized inlen + 16 to leave room for the padding the final step adds, which is at
  // most one 8-byte block. The int cast below needs inlen to stay within int range.
  if (!cipher || inlen > INT32_MAX - 16) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  // The cipher is first set up without a key so that its key length can be set to 16 bytes. The
  // key and IV are then supplied in a second init.
  if (!ctx || !EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) ||
      !EVP_CIPHER_CTX_set_key_length(ctx.get(), kKeyBytes) ||
      !EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), kIv, encrypt ? 1 : 0, nullptr))
    return false;
  out.assign(inlen + 16, 0);
  int n = 0, tail = 0;
  if (!EVP_CipherUpdate(ctx.get(), out.data(), &n, in, static_cast<int>(inlen)) ||
      !EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail))
    return false;
  // Shrinks to the bytes actually produced. For example, 9 input bytes encrypt to 16, and
  // decryption drops the padding again.
  out.resize(static_cast<size_t>(n + tail));
  return true;
}

}  // namespace

// Sixteen random bytes as base64 text, or null if the random source fails.
extern "C" char *K_generate_key(void) {
  unsigned char bytes[kKeyBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return nullptr;
  return base64_encode(bytes, sizeof bytes);
}

extern "C" char *K_encrypt_data(const char *key, const char *data, size_t len) {
  if (!data || !key || !*key) return nullptr;
  const auto k = key_bytes(key);
  // A key that does not decode to 16 bytes gives null, so no password is sealed under a shorter
  // key.
  if (k.empty()) return nullptr;
  std::vector<unsigned char> sealed;
  // The terminating NUL is encrypted with the text.
  if (!run_cipher(true, k, reinterpret_cast<const unsigned char *>(data), len + 1, sealed))
    return nullptr;
  // For example, an 8-character password is 9 bytes with its NUL; it is padded to 16 and encoded
  // as 24 base64 characters.
  return base64_encode(sealed.data(), sealed.size());
}

extern "C" char *K_decrypt_data(const char *key, const char *data, size_t *outlen) {
  if (outlen) *outlen = 0;
  if (!data || !*data) return nullptr;
  // With no key, the stored text is returned as an unchanged copy. A key that is present but
  // unusable gives null instead.
  if (!key || !*key) {
    if (outlen) *outlen = std::strlen(data);
    return strdup(data);
  }
  const auto k = key_bytes(key);
  if (k.empty()) return nullptr;
  size_t len = 0;
  MallocText sealed(base64_decode(data, std::strlen(data), &len));
  if (!sealed) return nullptr;
  std::vector<unsigned char> plain;
  if (!run_cipher(false, k, reinterpret_cast<unsigned char *>(sealed.get()), len, plain))
    return nullptr;
  // The ciphertext length plus one is at least the plaintext's length, and the zero fill
  // terminates the result. outlen counts the decrypted bytes, which include the encrypted NUL.
  char *out = static_cast<char *>(std::calloc(len + 1, 1));
  if (!out) return nullptr;
  std::memcpy(out, plain.data(), plain.size());
  if (outlen) *outlen = plain.size();
  return out;
}
