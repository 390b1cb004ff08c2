// A path's folder and base name, as text: nothing is looked up on disk.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Everything before the last '/': "." when there is none, "/" when the only
// one leads the path.
std::string folder_of(std::string_view path);

// Everything after the last '/', or the whole path when there is none.
std::string base_name(std::string_view path);

}  // namespace korvane
