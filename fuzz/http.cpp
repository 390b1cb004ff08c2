// HTTP responses as a mirror or proxy sends them, and chunked bodies.
#include <cstdlib>
#include <cstring>
#include <string>

#include "zuvuv_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  char err[256];
  for (int partial : {0, 1}) {
    if (zuvuv_http_t *msg = zuvuv_http_parse(text.data(), static_cast<int>(text.size()), partial, err, sizeof err)) {
      char *reason = nullptr;
      zuvuv_http_get_code(msg, &reason);
      std::free(reason);
      std::free(zuvuv_http_get_header_str(msg, "Content-Length", 0));
      zuvuv_http_get_header_int(msg, "Content-Length", 0);
      std::free(zuvuv_http_gen_resp(msg));
      zuvuv_http_free(msg);
    }
  }
  // The same bytes as a chunked body, decoded section by section.
  char *out = nullptr;
  int outlen = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const int used = zuvuv_http_process_chunksection(text.data() + pos, static_cast<int>(text.size() - pos), &out, &outlen);
    if (used <= 0) break;
    pos += static_cast<std::size_t>(used);
  }
  std::free(out);
  return 0;
}
