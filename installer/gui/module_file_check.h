// Whether a file may be loaded as code into this process.
#pragma once

#include <string>

namespace korvane {

// A module file is loaded only when it is a regular file, owned by root or the
// effective user, and not writable by group or others. On refusal `why` says
// which rule failed.
bool is_trusted_module_file(const std::string &path, std::string &why);

}  // namespace korvane
