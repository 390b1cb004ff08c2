// The download client for callers inside the program: zuvuv_get and
// zuvuv_get_file with one more argument, the name of the file in `dir`.
#pragma once

#include <cstddef>

#include "support/net/proxy_settings.h"
#include "zuvuv.h"

namespace korvane::download {

// `file_name` NULL or empty: each URL's last path component, exactly as the C
// names do. Otherwise every mirror (and every redirect) writes and resumes
// that one file, which must be a single path component (no '/', not "." or
// ".."; else "invalid filename: '%s'").
int get(zuvuv_proxy_t handle, char **urls, int count, const char *dir, const char *file_name, const char *user_agent,
        zuvuv_progress_t progress, char *err, size_t errlen);
int get_file(zuvuv_proxy_t handle, const char *url, const char *dir, const char *file_name, const char *user_agent,
             zuvuv_progress_t progress, char *err, size_t errlen);

// A proxy handle for the run's settings: nullptr for none (or when out of
// memory, or for a proxy without host or port: `ok` false). Freed with zuvuv_proxy_free.
zuvuv_proxy_t make_proxy(const net::ProxySettings &settings, bool &ok);

}  // namespace korvane::download
