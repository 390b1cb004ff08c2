// URL pieces the download client needs beyond the C names.
#pragma once

#include <string_view>

namespace korvane::download {

// The port of the URL: the one written after the host, else 443 for
// "https://" and 80 otherwise; 0 when the URL has no '/' after its scheme.
int url_port(std::string_view url);

// The text after the last '/'.
std::string_view url_file_name(std::string_view url);

}  // namespace korvane::download
