// Removing a folder with everything below it through descriptors: each
// level is opened below the one above it without following a link, so a
// link is removed and what it points into is left alone, and a name that
// changes above the folder after it was opened changes nothing.
#pragma once

#include <functional>
#include <string>

namespace korvane {

// Told each entry that could not be removed: its path (the folder's path
// given, then the names below it) and whether it is a folder.
using RemovalFailure = std::function<void(const std::string &path, bool folder)>;

// Empties the open folder `folder`, named `path` in what `failed` is told.
void empty_folder_at(int folder, const std::string &path, const RemovalFailure &failed);

// Empties the open folder `folder`, which the caller opened as `name` in the
// open folder `parent`, then removes `name` there. False when it stayed
// (`failed` was told).
bool remove_folder_at(int parent, const std::string &name, int folder, const std::string &path,
                      const RemovalFailure &failed);

}  // namespace korvane
