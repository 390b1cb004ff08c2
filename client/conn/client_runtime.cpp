#include "client/conn/client_runtime.h"

#include <cstdint>

#include "korvane_client.h"

namespace korvane::client {

namespace {

// K_malloc takes a 32-bit size; anything larger is refused like a failed allocation.
void *client_malloc(size_t size) { return size > UINT32_MAX ? nullptr : K_malloc(static_cast<uint32_t>(size)); }

void *client_realloc(void *block, size_t size) {
  return size > UINT32_MAX ? nullptr : K_realloc(block, static_cast<uint32_t>(size));
}

ssize_t client_read(int fd, void *buf, size_t len) {
  static const char kLabel[] = "proxy";
  return K_read_socket(kLabel, sizeof kLabel - 1, buf, len, fd);
}

}  // namespace

const CRuntime &client_runtime() {
  static const CRuntime runtime{client_malloc, client_realloc, K_free, K_vsnprintf, client_read, true, true};
  return runtime;
}

}  // namespace korvane::client
