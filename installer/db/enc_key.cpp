// Key wrapping: random bytes encrypted under the maker's RSA public key. The
// key is not built into the program; it is read from the PEM file that the
// KORVANE_ENC_PUBKEY setting names (build default, environment override), and
// without one the function answers NULL.
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "encodings.h"
#include "i_installer_db.h"
#include "platform/paths.h"

#ifndef KORVANE_ENC_PUBKEY_DEFAULT
#define KORVANE_ENC_PUBKEY_DEFAULT ""
#endif

namespace {

constexpr int kWrappedBytes = 512;  // a 4096-bit key

struct PkeyDeleter {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

std::unique_ptr<EVP_PKEY, PkeyDeleter> wrapping_key() {
  const char *path = korvane::nonempty_env("KORVANE_ENC_PUBKEY");
  if (!path) path = KORVANE_ENC_PUBKEY_DEFAULT;
  if (!*path) return nullptr;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "rb"));
  if (!f) return nullptr;
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_size(key.get()) != kWrappedBytes)
    return nullptr;
  return key;
}

}  // namespace

extern "C" char *K_generate_enc_key(int size) {
  if (size < 8 || size > 384) return nullptr;
  auto key = wrapping_key();
  if (!key) return nullptr;
  std::vector<unsigned char> secret(static_cast<size_t>(size));
  if (RAND_bytes(secret.data(), size) != 1) return nullptr;

  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  unsigned char wrapped[kWrappedBytes];
  size_t wrapped_len = sizeof wrapped;
  const bool ok = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_encrypt(ctx.get(), wrapped, &wrapped_len, secret.data(), secret.size()) == 1;
  OPENSSL_cleanse(secret.data(), secret.size());
  if (!ok) return nullptr;

  const uint32_t chars = 4 * ((wrapped_len + 2) / 3);
  const uint32_t out_size = chars + (chars - 1) / 65 + 1;
  char *out = static_cast<char *>(std::malloc(out_size));
  if (!out) return nullptr;
  if (i_base64_encode(wrapped, static_cast<uint32_t>(wrapped_len), out, out_size) < 0) {
    std::free(out);
    return nullptr;
  }
  return out;
}
