// URL pieces the download client needs beyond the C names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::download {

// The port of the URL: the one written after the host, else 443 for
// "https://" and 80 otherwise; 0 when the URL has no '/' after its scheme.
int url_port(std::string_view url);

// The text after the last '/'.
std::string_view url_file_name(std::string_view url);

// Where a request goes: scheme, host, port and the path with its query.
struct Origin {
  bool https = false;
  std::string host;
  int port = 0;
  std::string path;
};

// Where a redirect's Location leads from `from`. An absolute URL
// ("http://" or "https://", any letter case) names scheme, host and port (the
// scheme's own port when none is written); "//host..." keeps the scheme; a
// path keeps the origin, and a relative one is taken from the current path's
// folder. A fragment is never sent. nullopt for another scheme, an empty
// host, a host with user information or a port that is not 1 to 65535.
std::optional<Origin> follow_location(const Origin &from, std::string_view location);

}  // namespace korvane::download
