// This host's fully qualified name, for package modules.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "installer_exports.h"

namespace {

struct AddrInfoFree {
  void operator()(addrinfo *a) const { freeaddrinfo(a); }
};

}  // namespace

// Writes this host's canonical name, with its terminator, into buffer and returns 1. It returns 0
// and leaves buffer untouched when buffer is null, when the name and terminator do not fit, or
// when either lookup fails.
extern "C" int i_get_fqdn(char *buffer, size_t size) {
  if (!buffer) return 0;
  char host[257] = {};
  // One byte is held back, so the zero-filled array stays terminated even if gethostname
  // truncates.
  if (gethostname(host, sizeof host - 1) != 0) return 0;
  size_t n = std::strlen(host);
  if (n < 1 || n > 256 || n + 1 > size) return 0;

  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  // AI_CANONNAME makes getaddrinfo put the canonical name in the first result. The list is then
  // owned by unique_ptr and freed on every return.
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 0;
  std::unique_ptr<addrinfo, AddrInfoFree> owner(found);
  const char *name = found->ai_canonname;
  if (!name) return 0;
  size_t m = std::strlen(name);
  if (m < 1 || m > 255 || m + 1 > size) return 0;
  std::memcpy(buffer, name, m + 1);
  return 1;
}
