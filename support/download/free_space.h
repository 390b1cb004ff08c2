// How much a download may still write to a folder's file system.
#pragma once

#include <optional>
#include <string>

namespace korvane::download {

// The bytes free for an ordinary writer on the file system that holds
// `folder` (blocks available times the fragment size); nullopt when the
// system cannot tell.
std::optional<long long> free_bytes(const std::string &folder);

// The same for the file system that holds the open file `fd`.
std::optional<long long> free_bytes(int fd);

// When `needed` bytes do not fit in what an ordinary writer has free on
// `folder`'s file system: "not enough free space in <folder>: <needed>
// bytes needed, <free> bytes free". Nothing when they fit or the system
// cannot tell.
std::optional<std::string> no_room_for(const std::string &folder, long long needed);

}  // namespace korvane::download
