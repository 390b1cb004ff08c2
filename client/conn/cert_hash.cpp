// SHA-1 fingerprint of a PEM certificate file, and reading a whole file.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "korvane_client.h"

extern "C" {

// The whole file with a NUL after it, in a K_malloc block; NULL unless one
// read returns all of it.
char *K_readfile(const char *path, long *length) {
  if (length) *length = 0;
  if (!path) return nullptr;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  char *data = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < UINT32_MAX) {
    data = static_cast<char *>(K_malloc(static_cast<uint32_t>(st.st_size + 1)));
    if (data && read(fd, data, static_cast<size_t>(st.st_size)) == st.st_size) {
      data[st.st_size] = '\0';
      if (length) *length = st.st_size;
    } else {
      K_free(data);
      data = nullptr;
    }
  }
  close(fd);
  return data;
}

char *K_SSLCert_gen_hash(const char *path) {
  long length = 0;
  char *pem = K_readfile(path, &length);
  if (!pem) return nullptr;
  BIO *bio = BIO_new_mem_buf(pem, static_cast<int>(length));
  X509 *cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  K_free(pem);
  if (!cert) return nullptr;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  int ok = X509_digest(cert, EVP_sha1(), digest, &n);
  X509_free(cert);
  if (!ok || n == 0) return nullptr;
  auto *out = static_cast<char *>(std::malloc(n * 3));
  if (!out) return nullptr;
  for (unsigned int i = 0; i < n; ++i) K_snprintf(out + i * 3, (n - i) * 3, i + 1 < n ? "%02x:" : "%02x", digest[i]);
  return out;
}

}  // extern "C"
