// A new RSA key and a self-signed certificate for it, as PEM texts, for
// package modules that set up a TLS service.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>

#include "installer_exports.h"
#include "platform/c_text.h"
#include "platform/openssl_owner.h"

namespace {

using Key = korvane::OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using Cert = korvane::OpenSslPtr<X509, X509_free>;
using Bio = korvane::OpenSslPtr<BIO, BIO_free>;
using Bignum = korvane::OpenSslPtr<BIGNUM, BN_free>;
using Extension = korvane::OpenSslPtr<X509_EXTENSION, X509_EXTENSION_free>;

// Clients refuse a serial number of 0 (RFC 5280 asks for a positive one):
// 159 random bits with the top one set, so 20 octets at most and never 0.
bool set_random_serial(X509 *cert) {
  Bignum bn(BN_new());
  if (!bn || !BN_rand(bn.get(), 159, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY)) return false;
  return BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

bool add_name_entry(X509_NAME *name, const char *field, const char *value) {
  if (!value) return true;
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char *>(value), -1, -1, 0) == 1;
}

// Everything the memory buffer holds, as a heap block of exactly that length.
korvane::MallocText take_pending(BIO *bio, size_t &len) {
  size_t pending = BIO_ctrl_pending(bio);
  if (pending == 0 || pending > static_cast<size_t>(INT32_MAX)) return nullptr;
  korvane::MallocText block(static_cast<char *>(std::malloc(pending)));
  if (!block || BIO_read(bio, block.get(), static_cast<int>(pending)) != static_cast<int>(pending))
    return nullptr;
  len = pending;
  return block;
}

}  // namespace

extern "C" int add_ext(X509 *certificate, int nid, const char *value) {
  if (!certificate || !value) return 0;
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
  Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext) return 0;
  return X509_add_ext(certificate, ext.get(), -1) == 1 ? 1 : 0;
}

extern "C" int i_gen_ssl_selfsign_cert_and_pkey(const char *organization, const char *common_name,
                                                int days, int bits, char **cert_pem,
                                                size_t *cert_len, char **key_pem, size_t *key_len) {
  if (!cert_pem || !cert_len || !key_pem || !key_len || bits <= 0) return 0;
  Key key(EVP_RSA_gen(static_cast<unsigned>(bits)));  // public exponent 65537
  Cert cert(X509_new());
  if (!key || !cert) return 0;

  if (!X509_set_version(cert.get(), 2) || !set_random_serial(cert.get()) ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 86400L) ||
      !X509_set_pubkey(cert.get(), key.get()))
    return 0;

  X509_NAME *name = X509_get_subject_name(cert.get());
  if (!add_name_entry(name, "O", organization) || !add_name_entry(name, "CN", common_name) ||
      !X509_set_issuer_name(cert.get(), name))
    return 0;

  if (!add_ext(cert.get(), NID_subject_key_identifier, "hash") ||
      !add_ext(cert.get(), NID_authority_key_identifier, "keyid:always"))
    return 0;

  // SHA-1 signatures are refused by current TLS stacks.
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) return 0;

  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
    return 0;
  size_t klen = 0, clen = 0;
  korvane::MallocText kblock = take_pending(bio.get(), klen);
  if (!kblock || BIO_reset(bio.get()) != 1 || !PEM_write_bio_X509(bio.get(), cert.get())) return 0;
  korvane::MallocText cblock = take_pending(bio.get(), clen);
  if (!cblock) return 0;

  // Handed out only together, so a failure never leaves a block behind.
  *key_pem = kblock.release();
  *key_len = klen;
  *cert_pem = cblock.release();
  *cert_len = clen;
  return 1;
}
