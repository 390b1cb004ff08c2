#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "i_installer_db.h"

namespace {

// Writes the public half of a new RSA key of `bits` to a temporary PEM file.
std::string write_public_key(int bits, EVP_PKEY **keep) {
  EVP_PKEY *pkey = EVP_RSA_gen(bits);
  char path[] = "/tmp/korvane_pubkey_XXXXXX";
  int fd = mkstemp(path);
  FILE *f = fdopen(fd, "wb");
  PEM_write_PUBKEY(f, pkey);
  fclose(f);
  *keep = pkey;
  return path;
}

}  // namespace

TEST(WrappingKey, EncryptsUnderTheConfiguredKeyOnly) {
  unsetenv("KORVANE_ENC_PUBKEY");
  EXPECT_EQ(K_generate_enc_key(16), nullptr);  // no key configured

  EVP_PKEY *pkey = nullptr;
  std::string pub = write_public_key(4096, &pkey);
  setenv("KORVANE_ENC_PUBKEY", pub.c_str(), 1);
  EXPECT_EQ(K_generate_enc_key(7), nullptr);
  EXPECT_EQ(K_generate_enc_key(385), nullptr);

  char *text = K_generate_enc_key(32);
  ASSERT_NE(text, nullptr);
  // 512 bytes give 684 characters in 65-character lines, no final line feed.
  std::string s(text);
  EXPECT_EQ(s.size(), 684u + 10u);
  EXPECT_EQ(s.find('\n'), 65u);
  EXPECT_NE(s.back(), '\n');

  // The private key opens it to 32 bytes.
  std::string joined;
  for (char c : s) if (c != '\n') joined += c;
  unsigned char wrapped[600], secret[600];
  int n = EVP_DecodeBlock(wrapped, reinterpret_cast<const unsigned char *>(joined.data()), joined.size());
  ASSERT_EQ(n - 1, 512);  // one pad character
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  size_t outlen = sizeof secret;
  ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  ASSERT_EQ(EVP_PKEY_decrypt(ctx, secret, &outlen, wrapped, 512), 1);
  EXPECT_EQ(outlen, 32u);
  EVP_PKEY_CTX_free(ctx);
  free(text);

  // A key of another size is refused rather than producing a different format.
  EVP_PKEY *small = nullptr;
  std::string small_pub = write_public_key(2048, &small);
  setenv("KORVANE_ENC_PUBKEY", small_pub.c_str(), 1);
  EXPECT_EQ(K_generate_enc_key(32), nullptr);

  unsetenv("KORVANE_ENC_PUBKEY");
  EVP_PKEY_free(pkey);
  EVP_PKEY_free(small);
  std::remove(pub.c_str());
  std::remove(small_pub.c_str());
}
