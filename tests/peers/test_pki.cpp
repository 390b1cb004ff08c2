// A throw-away CA and server certificates, made with OpenSSL for each test run.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "payment_peer.h"

namespace korvane::peer {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Every key is an EC key on the P-256 curve.
Key new_key() { return Key(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// The issuer and the subject both go into the extension context before the extension is built from
// its text. The built extension is freed here once it has been added to the certificate.
void add_ext(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("pki: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: the issuer name is its own subject and it is
// signed with its own key. Version value 2 is X.509 v3. Validity runs from an hour ago to 30 days
// ahead.
Cert make_cert(EVP_PKEY *key, const char *cn, X509 *issuer, EVP_PKEY *issuer_key, bool ca, long serial) {
  Cert cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 30);
  X509_set_pubkey(cert.get(), key);
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
  X509 *iss = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(iss));
  // A CA certificate may sign other certificates. A leaf is limited to server use for localhost
  // and 127.0.0.1.
  if (ca) {
    add_ext(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert.get(), iss, NID_basic_constraints, "CA:FALSE");
    add_ext(cert.get(), iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_ext(cert.get(), iss, NID_ext_key_usage, "serverAuth");
  }
  if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()))
    throw std::runtime_error("pki: cannot sign");
  return cert;
}

// A non-null certificate is written as a certificate; otherwise the key is written as an
// unencrypted PEM private key. The file is closed before the result is checked.
void write_pem(const std::string &path, X509 *cert, EVP_PKEY *key) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("pki: cannot write " + path);
  bool ok = cert ? PEM_write_X509(f, cert) : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  if (!ok) throw std::runtime_error("pki: cannot write " + path);
}

}  // namespace

TestPki make_test_pki(const std::string &dir) {
  // The paths follow the member order of TestPki: CA, server certificate and key, then the
  // self-signed certificate and key.
  TestPki pki{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key", dir + "/self.pem", dir + "/self.key"};
  Key ca_key = new_key(), server_key = new_key(), self_key = new_key();
  // The serials 1, 2 and 3 are all different.
  Cert ca = make_cert(ca_key.get(), "Korvane Test CA", nullptr, nullptr, true, 1);
  Cert server = make_cert(server_key.get(), "localhost", ca.get(), ca_key.get(), false, 2);
  // This certificate names the same hosts as the server certificate, but no CA vouches for it.
  Cert self = make_cert(self_key.get(), "localhost", nullptr, nullptr, false, 3);
  write_pem(pki.ca_file, ca.get(), nullptr);
  write_pem(pki.cert_file, server.get(), nullptr);
  write_pem(pki.key_file, nullptr, server_key.get());
  write_pem(pki.self_cert_file, self.get(), nullptr);
  write_pem(pki.self_key_file, nullptr, self_key.get());
  return pki;
}

}  // namespace korvane::peer
