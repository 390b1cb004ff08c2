// The library's allocator: a size word before every block, so that a release
// can clear the caller's bytes before they go back to the system.
#include <cstdlib>
#include <cstring>

#include "korvane_client.h"

namespace {

constexpr size_t kHeader = 8;

unsigned char *header_of(void *block) { return static_cast<unsigned char *>(block) - kHeader; }

uint32_t size_of(void *block) {
  uint32_t size;
  std::memcpy(&size, header_of(block), sizeof size);
  return size;
}

}  // namespace

extern "C" {

void *K_malloc(uint32_t size) {
  if (size == 0) return nullptr;
  // size_t is 64-bit here: 8 + a 32-bit size cannot wrap.
  auto *raw = static_cast<unsigned char *>(std::malloc(kHeader + size_t{size}));
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  return raw + kHeader;
}

void K_free(void *block) {
  if (!block) return;
  // explicit_bzero survives dead-store elimination; a memset before free does not.
  explicit_bzero(block, size_of(block));
  std::free(header_of(block));
}

void *K_realloc(void *block, uint32_t size) {
  if (size == 0) {
    K_free(block);
    return nullptr;
  }
  if (!block) return K_malloc(size);
  void *fresh = K_malloc(size);
  if (!fresh) return nullptr;
  uint32_t old = size_of(block);
  std::memcpy(fresh, block, old < size ? old : size);
  K_free(block);
  return fresh;
}

char *K_strdup(const char *text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n >= UINT32_MAX) n = UINT32_MAX - 1;  // keep the size word honest
  auto *copy = static_cast<char *>(K_malloc(static_cast<uint32_t>(n + 1)));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

int K_strlcpy(char *dst, const char *src, size_t size) {
  if (!dst || !src || size == 0) return 0;
  size_t n = std::strlen(src);
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return 1;
}

int K_strlcat(char *dst, const char *src, size_t size) {
  if (!dst || !src || size == 0) return 0;
  size_t have = strnlen(dst, size);
  if (have > size - 1) return 0;
  size_t n = std::strlen(src);
  if (n > size - have - 1) n = size - have - 1;
  std::memcpy(dst + have, src, n);
  dst[have + n] = '\0';
  return 1;
}

}  // extern "C"
