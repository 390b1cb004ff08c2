// Taking a download URL apart: scheme, host, path, port and file name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/c_text.h"
#include "support/download/url_parts.h"
#include "zuvuv.h"

namespace korvane::download {


std::string_view without_prefixes(std::string_view url) {
  if (url.starts_with("http://")) url.remove_prefix(7);
  if (url.starts_with("https://")) url.remove_prefix(8);
  return url;
}

char *copy(std::string_view text) { return malloc_copy(text); }

int url_port(std::string_view url) {
  const std::string_view rest = without_prefixes(url);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return 0;
  const std::string_view authority = rest.substr(0, slash);
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos && colon + 1 < authority.size())
    return static_cast<uint16_t>(std::atoi(std::string(authority.substr(colon + 1)).c_str()));
  return url.starts_with("https://") ? 443 : 80;
}

std::string_view url_file_name(std::string_view url) {
  const size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
}

}  // namespace korvane::download

extern "C" {

int zuvuv_get_ishttps_from_url(const char *url) { return url && std::strncmp(url, "https://", 8) == 0; }

char *zuvuv_get_host_from_url(const char *url) {
  if (!url) return nullptr;
  const std::string_view rest = korvane::download::without_prefixes(url);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return nullptr;
  const std::string_view host = rest.substr(0, std::min(slash, rest.find(':')));
  return host.empty() ? nullptr : korvane::download::copy(host);
}

char *zuvuv_get_path_from_url(const char *url) {
  if (!url) return nullptr;
  const std::string_view rest = korvane::download::without_prefixes(url);
  const size_t slash = rest.find('/');
  return slash == std::string_view::npos ? nullptr : korvane::download::copy(rest.substr(slash));
}

}  // extern "C"
