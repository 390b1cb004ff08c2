// Shared pieces of the download tests.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encodings.h"
#include "zuvuv.h"

namespace korvane::test {

// Reads the file as raw bytes; if it cannot be opened, the stream yields nothing, so the result is
// an empty string, the same as for an empty file.
inline std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Hashes the whole string in one append and returns the 16-byte digest as hex text. The tests
// compare these short strings so that a mismatch prints 32 hex digits instead of the whole body.
inline std::string md5_of(const std::string &data) {
  zuvuv_md5_state state;
  zuvuv_md5_init(&state);
  zuvuv_md5_append(&state, reinterpret_cast<const uint8_t *>(data.data()), static_cast<int32_t>(data.size()));
  uint8_t digest[16];
  zuvuv_md5_finish(&state, digest);
  char hex[33];
  zuvuv_proxy_bin2hex(digest, 16, hex);
  return hex;
}

// Bytes that differ at every position, so a shifted resume shows.
inline std::string pattern(size_t size) {
  // Worked values: i=0 gives 0, i=1 gives 131, and i=2 gives 262&0xff=6. The i/251 term adds one
  // more after every 251 bytes, so the 256-byte cycle of i*131 does not line up with itself.
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return s;
}

// ok is what the library returned (the tests treat 1 as success and 0 as failure); err is the
// library's message, or empty when it wrote none.
struct Result {
  int ok;
  std::string err;
};

// The error buffer starts empty so a success leaves err as "". The nullptr is the progress
// callback slot, so no progress is reported here.
inline Result get_file(zuvuv_proxy_t proxy, const std::string &url, const std::string &dir) {
  char err[512] = "";
  const int ok = zuvuv_get_file(proxy, url.c_str(), dir.c_str(), "korvane-test", nullptr, err, sizeof err);
  return {ok, err};
}

// Creates the library handle on construction and frees it in the destructor, so an instance must
// not be copied.
struct ProxyHandle {
  zuvuv_proxy_t h = zuvuv_proxy_new();
  ~ProxyHandle() { zuvuv_proxy_free(h); }
};

}  // namespace korvane::test
