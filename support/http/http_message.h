// The HTTP message object over a chosen runtime (see c_runtime.h). The C
// names of zuvuv_http.h call these with the system runtime.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "support/http/c_runtime.h"
#include "zuvuv_http.h"

namespace korvane::http {

zuvuv_http_t *create(const CRuntime &rt);
void destroy(zuvuv_http_t *msg, const CRuntime &rt);
int set_hosttype(zuvuv_http_t *msg, int method, const char *path, const char *host, int port, const CRuntime &rt);
int set_resp_code(zuvuv_http_t *msg, int code, const char *reason, const CRuntime &rt);
int get_code(const zuvuv_http_t *msg, char **reason, const CRuntime &rt);
int set_header(zuvuv_http_t *msg, const char *name, const char *value, int replace, const CRuntime &rt);
// The n-th value of a header, owned by the message; nullptr when absent.
const char *find_header(const zuvuv_http_t *msg, std::string_view name, int n = 0);
char *get_header_str(const zuvuv_http_t *msg, const char *name, int n, const CRuntime &rt);
int get_header_int(const zuvuv_http_t *msg, const char *name, int n);
int set_content(zuvuv_http_t *msg, const void *data, int len, const CRuntime &rt);
int get_content(const zuvuv_http_t *msg, void **out, const CRuntime &rt);
char *gen_request(zuvuv_http_t *msg, const CRuntime &rt);
char *gen_resp(zuvuv_http_t *msg, const CRuntime &rt);
// `body_start`, when given, receives where the body begins in buf (after
// leading blanks and any 100 answers).
zuvuv_http_t *parse(const char *buf, int len, int partial, char *err, size_t errlen, const CRuntime &rt,
                    size_t *body_start = nullptr);
int process_chunksection(char *buf, int len, char **out, int *outlen, const CRuntime &rt);

// Letter-case-blind comparisons shared by the proxy layer and the downloads.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);
const char *strcasestr(const char *haystack, const char *needle);

// A decimal length as a peer sends it: digits only (blanks around allowed),
// at most 2^63-1; nullopt for anything else (a sign, garbage, overflow).
std::optional<long long> parse_length(std::string_view text);

}  // namespace korvane::http
