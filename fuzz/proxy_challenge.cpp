// Proxy-Authenticate challenges of a 407 answer.
#include <cstdlib>
#include <string>

#include "zuvuv_http.h"
#include "zuvuv_proxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  zuvuv_http_t *msg = zuvuv_http_new();
  if (!msg) return 0;
  const std::string value(reinterpret_cast<const char *>(data), size);
  // The challenge parser reads a response message, so the input becomes the Proxy-Authenticate
  // header of a 407 built here.
  zuvuv_http_set_resp_code(msg, 407, "Proxy Authentication Required");
  zuvuv_http_set_header(msg, "Proxy-Authenticate", value.c_str(), 0);
  zuvuv_proxy_auth auth{};
  zuvuv_proxy_http_parse_authenticate(msg, &auth);
  // Every string field the parser may fill is freed; auth starts zeroed, so unfilled ones are
  // NULL.
  for (char *p : {auth.realm, auth.nonce, auth.qop, auth.opaque, auth.algorithm, auth.uri}) std::free(p);
  std::free(zuvuv_proxy_trim_field(value.c_str()));
  zuvuv_http_free(msg);
  return 0;
}
