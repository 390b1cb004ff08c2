// The ConfigReplace text replacements as the install sequence makes them in
// an installed configuration file.
#pragma once

#include <cstddef>
#include <string>

#include "mxml.h"

namespace korvane::pkg {

// i_config_replacevars_file on the installed file `destination`, read and
// written anew through the walk below the install path: a link in its place
// or on the way fails with "refused link: PATH".
bool replace_vars_in_installed(MXML_NODE *doc, const char *install_path,
                               const std::string &destination, char *err, std::size_t errlen);

}  // namespace korvane::pkg
