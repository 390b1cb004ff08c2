// How much a download may still write to a folder's file system.
#pragma once

#include <optional>
#include <string>

namespace korvane::download {

// The bytes free for an ordinary writer on the file system that holds
// `folder` (blocks available times the fragment size); nullopt when the
// system cannot tell.
std::optional<long long> free_bytes(const std::string &folder);

}  // namespace korvane::download
