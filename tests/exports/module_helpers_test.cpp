// The helpers the program provides for package modules: the message decoder,
// the host-name lookup and the self-signed certificate generator.
#include <gtest/gtest.h>
#include <netdb.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "installer_exports.h"
#include "platform/openssl_owner.h"

namespace {

// The decoded text is allocated by the call and released here with free; a null result becomes
// "(null)".
std::string decode(const std::string &text) {
  char *out = i_installer_processmessage(text.c_str());
  std::string s = out ? out : "(null)";
  std::free(out);
  return s;
}

TEST(ProcessMessage, DecodesEscapesInOnePass) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\\nb", "a\nb"},
      {"\\r\\n", "\n"},
      {"end\\", "end\\"},             // a lone backslash at the end stays
      {"\\\\n", "\\n"},               // the pair is one backslash; n is then plain
      {"\\\\\\n", "\\\n"},
      {"\\t\\x", "\\t\\x"},           // unknown escapes stay whole
      {"\\\\\\", "\\\\"},
      {"", ""},
      {"plain text", "plain text"},
  };
  // A doubled backslash is consumed as one character before its neighbour is looked at, so an n
  // after it stays plain, and a carriage-return escape followed by a line-feed escape decodes to a
  // single line feed.
  for (const auto &c : cases) EXPECT_EQ(decode(c.in), c.out) << c.in;
  // A null input gives null rather than an empty string.
  EXPECT_EQ(i_installer_processmessage(nullptr), nullptr);
}

// Used to skip the resolved-name checks on machines whose host name does not resolve.
bool host_name_resolves(const char *host) {
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

TEST(HostName, FitsOrLeavesTheBufferAlone) {
  // 257 bytes with 256 passed means the zeroed last byte terminates even a name that fills all
  // 256.
  char host[257] = {};
  ASSERT_EQ(gethostname(host, 256), 0);
  // The helper fills 300 bytes with 'x', calls with a size too small for the name, and expects 0
  // with not one byte written, not even a terminator.
  auto untouched = [](size_t size) {
    char small[300];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(i_get_fqdn(small, size), 0) << size;
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x')) << size;
  };
  // strlen leaves no room for the NUL, so the plain host name does not fit.
  untouched(std::strlen(host));  // too small for the host name itself
  untouched(0);
  // The skip comes after the size checks, so those run on every machine.
  if (!host_name_resolves(host)) GTEST_SKIP() << host << " does not resolve here";

  char name[300];
  ASSERT_EQ(i_get_fqdn(name, sizeof name), 1);
  EXPECT_GT(std::strlen(name), 0u);
  untouched(std::strlen(name));  // too small for the resolved name
  char exact[300];
  // strlen plus one is the exact fit, the smallest size that succeeds.
  EXPECT_EQ(i_get_fqdn(exact, std::strlen(name) + 1), 1);
  EXPECT_STREQ(exact, name);
}

using Cert = korvane::OpenSslPtr<X509, X509_free>;
using Key = korvane::OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using Bio = korvane::OpenSslPtr<BIO, BIO_free>;

struct Generated {
  std::string cert, key;
};

// The generator hands back allocated PEM text with exact lengths. It is copied by length, not up
// to a NUL, then freed; on failure the EXPECT fails and both fields stay empty.
Generated generate(const char *org, const char *cn, int days) {
  char *cert = nullptr, *key = nullptr;
  size_t clen = 0, klen = 0;
  EXPECT_EQ(i_gen_ssl_selfsign_cert_and_pkey(org, cn, days, 2048, &cert, &clen, &key, &klen), 1);
  Generated g;
  if (cert) g.cert.assign(cert, clen);
  if (key) g.key.assign(key, klen);
  std::free(cert);
  std::free(key);
  return g;
}

Cert parse_cert(const std::string &pem) {
  // The memory BIO reads the string's bytes in place, and both are alive until the parse returns;
  // a parse failure yields an empty Cert.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}
Key parse_key(const std::string &pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// X509_NAME_oneline writes the slash-separated form, such as "/O=x/CN=y", cut to the 256-byte
// buffer.
std::string name_text(const X509_NAME *name) {
  char buf[256];
  X509_NAME_oneline(name, buf, sizeof buf);
  return buf;
}

TEST(SelfSignedCertificate, ParsesBackWithEveryField) {
  // The time is taken before generating, so notBefore can be checked to fall at most 5 seconds
  // later.
  time_t before = std::time(nullptr);
  Generated g = generate("Korvane Test", "pay.example.test", 30);
  ASSERT_FALSE(g.cert.empty());
  // Exact lengths, no NUL inside or at the end.
  EXPECT_EQ(g.cert.find('\0'), std::string::npos);
  EXPECT_EQ(g.key.find('\0'), std::string::npos);
  // rfind with position 0 finds a match only at the start, so a result of 0 means the text begins
  // with the marker.
  EXPECT_EQ(g.cert.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  // 26 is the length of the end marker plus its line feed.
  EXPECT_EQ(g.cert.substr(g.cert.size() - 26), "-----END CERTIFICATE-----\n");
  EXPECT_NE(g.key.find("PRIVATE KEY-----\n"), std::string::npos);
  // No ENCRYPTED marker means the private key is written without a passphrase.
  EXPECT_EQ(g.key.find("ENCRYPTED"), std::string::npos);

  Cert cert = parse_cert(g.cert);
  Key key = parse_key(g.key);
  ASSERT_TRUE(cert && key);
  // X509_get_version counts from zero, so 2 means version 3, which the extensions below require.
  EXPECT_EQ(X509_get_version(cert.get()), 2);
  EXPECT_EQ(name_text(X509_get_subject_name(cert.get())), "/O=Korvane Test/CN=pay.example.test");
  // Issuer and subject are the same name, as in any self-signed certificate.
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert.get()), X509_get_issuer_name(cert.get())), 0);

  // A positive serial number, not 0.
  BIGNUM *serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr);
  EXPECT_FALSE(BN_is_zero(serial));
  EXPECT_FALSE(BN_is_negative(serial));
  EXPECT_LE(BN_num_bytes(serial), 20);
  BN_free(serial);

  // Valid from now for 30 days.
  int day = 0, sec = 0;
  // notBefore to notAfter spans exactly 30 days, with no leftover seconds.
  ASSERT_TRUE(ASN1_TIME_diff(&day, &sec, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get())));
  EXPECT_EQ(day, 30);
  EXPECT_EQ(sec, 0);
  ASN1_TIME *start = ASN1_TIME_set(nullptr, before);
  ASSERT_TRUE(ASN1_TIME_diff(&day, &sec, start, X509_get0_notBefore(cert.get())));
  ASN1_TIME_free(start);
  EXPECT_EQ(day, 0);
  // The five-second window allows for the time the 2048-bit key takes to generate.
  EXPECT_TRUE(sec >= 0 && sec <= 5) << sec;

  // RSA 2048 with exponent 65537, matching the certificate, signed by itself
  // with SHA-256.
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);
  BIGNUM *e = nullptr;
  ASSERT_TRUE(EVP_PKEY_get_bn_param(key.get(), "e", &e));
  EXPECT_EQ(BN_get_word(e), 65537u);
  BN_free(e);
  EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);
  EXPECT_EQ(X509_verify(cert.get(), key.get()), 1);
  EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_sha256WithRSAEncryption);

  // Subject and authority key identifiers, the same key id.
  const ASN1_OCTET_STRING *ski = X509_get0_subject_key_id(cert.get());
  const ASN1_OCTET_STRING *aki = X509_get0_authority_key_id(cert.get());
  ASSERT_TRUE(ski && aki);
  EXPECT_EQ(ASN1_OCTET_STRING_cmp(ski, aki), 0);
  // Exactly two extensions: the two key identifiers and nothing else.
  EXPECT_EQ(X509_get_ext_count(cert.get()), 2);

  // Each call makes a new key and a new serial number.
  Generated other = generate("Korvane Test", "pay.example.test", 30);
  EXPECT_NE(other.key, g.key);
  Cert second = parse_cert(other.cert);
  // Two calls with the same arguments must still produce different serial numbers.
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(cert.get()), X509_get0_serialNumber(second.get())), 0);
}

TEST(SelfSignedCertificate, NamesAreOptional) {
  struct Case {
    const char *org, *cn, *subject;
  } cases[] = {
      {nullptr, nullptr, ""},
      {"Org only", nullptr, "/O=Org only"},
      {nullptr, "cn.only", "/CN=cn.only"},
  };
  for (const auto &c : cases) {
    // Null names are left out of the subject, so two nulls give an empty subject, and the issuer
    // always mirrors the subject.
    Generated g = generate(c.org, c.cn, 1);
    Cert cert = parse_cert(g.cert);
    ASSERT_TRUE(cert) << c.subject;
    EXPECT_EQ(name_text(X509_get_subject_name(cert.get())), c.subject);
    EXPECT_EQ(name_text(X509_get_issuer_name(cert.get())), c.subject);
  }
}

TEST(SelfSignedCertificate, FailuresHandOutNothing) {
  // The sentinel pointers and lengths of 7 show whether a failing call writes any output
  // parameter.
  char *cert = reinterpret_cast<char *>(0x1), *key = reinterpret_cast<char *>(0x1);
  size_t clen = 7, klen = 7;
  // Bit counts of 0, -1 and 16 must all be rejected.
  for (int bits : {0, -1, 16}) {
    EXPECT_EQ(i_gen_ssl_selfsign_cert_and_pkey("o", "c", 1, bits, &cert, &clen, &key, &klen), 0) << bits;
    EXPECT_EQ(cert, reinterpret_cast<char *>(0x1));
    EXPECT_EQ(key, reinterpret_cast<char *>(0x1));
    // The lengths are checked through their sum, which stays 14 when neither was written.
    EXPECT_EQ(clen + klen, 14u);
  }
}

TEST(AddExtension, BuildsFromConfigurationText) {
  Cert cert(X509_new());
  // The certificate needs a public key, since a "hash" subject key identifier is computed from it.
  Key key(EVP_RSA_gen(1024));
  X509_set_pubkey(cert.get(), key.get());
  EXPECT_EQ(add_ext(cert.get(), NID_basic_constraints, "critical,CA:TRUE"), 1);
  EXPECT_EQ(add_ext(cert.get(), NID_subject_key_identifier, "hash"), 1);
  // An unparsable value and NID_undef both give 0 and add nothing, so only two extensions remain.
  EXPECT_EQ(add_ext(cert.get(), NID_basic_constraints, "not a constraint"), 0);
  EXPECT_EQ(add_ext(cert.get(), NID_undef, "x"), 0);
  EXPECT_EQ(X509_get_ext_count(cert.get()), 2);
  // A CA:TRUE basic constraint is what sets EXFLAG_CA among the certificate's extension flags.
  EXPECT_EQ(X509_get_extension_flags(cert.get()) & EXFLAG_CA, static_cast<uint32_t>(EXFLAG_CA));
}

}  // namespace
