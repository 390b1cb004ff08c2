// Taking a download URL apart: scheme, host, path, port and file name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/c_text.h"
#include "support/download/url_parts.h"
#include "support/http/http_message.h"
#include "zuvuv.h"

namespace korvane::download {


// Removes at most one of the two prefixes, and letter case matters here, unlike in
// follow_location.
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
  // A colon with no digits after it ("h:/x") falls through to the scheme's default port.
  if (colon != std::string_view::npos && colon + 1 < authority.size())
    return static_cast<uint16_t>(std::atoi(std::string(authority.substr(colon + 1)).c_str()));
  return url.starts_with("https://") ? 443 : 80;
}

std::string_view url_file_name(std::string_view url) {
  const size_t slash = url.rfind('/');
  // With no '/' the name is empty, and "a/b/" also gives an empty name.
  return slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
}

namespace {

// "host" or "host:port" of a Location into `to`, whose scheme is already set.
bool take_authority(std::string_view authority, Origin &to) {
  // Only the first ':' splits host from port, so "h:1:2" fails the digit check below.
  const size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  // An '@' marks user information, which is refused.
  if (host.empty() || host.find('@') != std::string_view::npos) return false;
  to.host = host;
  to.port = to.https ? 443 : 80;
  // The scheme's default port set above stays when no port, or an empty one, is written.
  if (colon == std::string_view::npos || colon + 1 == authority.size()) return true;  // "host:" too
  const std::string_view digits = authority.substr(colon + 1);
  // Five digits at most keeps atoi within int before the range check; "0" and "99999" get past
  // here and fail there.
  if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  to.port = std::atoi(std::string(digits).c_str());
  return to.port >= 1 && to.port <= 65535;
}

}  // namespace

std::optional<Origin> follow_location(const Origin &from, std::string_view location) {
  // The fragment is cut first, so a '#' cannot move where the scheme, authority or path ends.
  location = location.substr(0, location.find('#'));
  Origin to = from;
  std::string_view rest;
  if (http::istarts_with(location, "http://")) {
    to.https = false;
    rest = location.substr(7);
  } else if (http::istarts_with(location, "https://")) {
    to.https = true;
    rest = location.substr(8);
  } else if (location.starts_with("//")) {
    rest = location.substr(2);
  } else {
    // A ':' before any '/' or '?' ends a scheme, and no other scheme is fetched.
    const size_t colon = location.find(':');
    // Example: "mailto:x" is refused, while "a/b:c" and "?q=1:2" stay relative because their ':'
    // comes after a '/' or '?'.
    if (colon != std::string_view::npos && colon < location.find_first_of("/?")) return std::nullopt;
    if (location.starts_with('/')) {
      to.path = location;
    } else {
      // Example: from "/dir/page?x=1", "?y=2" gives "/dir/page?y=2" and "img.png" gives
      // "/dir/img.png".
      const std::string base = from.path.substr(0, from.path.find('?'));
      to.path = location.starts_with('?') ? base + std::string(location)
                                          : base.substr(0, base.rfind('/') + 1) + std::string(location);
    }
    return to;
  }
  // A query straight after the host gets a "/" in front, so "//h?q" leads to path "/?q".
  const size_t end = rest.find_first_of("/?");
  if (!take_authority(rest.substr(0, end), to)) return std::nullopt;
  if (end == std::string_view::npos)
    to.path = "/";
  else
    to.path = (rest[end] == '?' ? "/" : "") + std::string(rest.substr(end));
  return to;
}

}  // namespace korvane::download

extern "C" {

int zuvuv_get_ishttps_from_url(const char *url) { return url && std::strncmp(url, "https://", 8) == 0; }

char *zuvuv_get_host_from_url(const char *url) {
  if (!url) return nullptr;
  const std::string_view rest = korvane::download::without_prefixes(url);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return nullptr;
  // The host stops at the first ':' or '/', whichever comes first; "h:80/x" gives "h".
  const std::string_view host = rest.substr(0, std::min(slash, rest.find(':')));
  // An empty host gives null rather than an empty copy.
  return host.empty() ? nullptr : korvane::download::copy(host);
}

char *zuvuv_get_path_from_url(const char *url) {
  if (!url) return nullptr;
  const std::string_view rest = korvane::download::without_prefixes(url);
  const size_t slash = rest.find('/');
  // The path keeps its leading '/' and any query.
  return slash == std::string_view::npos ? nullptr : korvane::download::copy(rest.substr(slash));
}

}  // extern "C"
