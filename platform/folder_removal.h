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

// Names in the folder itself that go before everything else and after
// everything else: what tells a later run to keep the folder goes first; its
// marker, which lets a later run remove the rest, goes last and only once
// all else went. A removal cut short then leaves a folder that is still
// marked, never one that no run would take. Empty names: no order.
struct RemovalOrder {
  std::string first;
  std::string last;
};

// Empties the open folder `folder`, named `path` in what `failed` is told.
// False when something stayed.
bool empty_folder_at(int folder, const std::string &path, const RemovalFailure &failed,
                     const RemovalOrder &order = {});

// Empties the open folder `folder`, which the caller opened as `name` in the
// open folder `parent`, then removes `name` there. False when it stayed
// (`failed` was told).
bool remove_folder_at(int parent, const std::string &name, int folder, const std::string &path,
                      const RemovalFailure &failed, const RemovalOrder &order = {});

// Makes a new empty folder, mode 0700, in the open folder `parent`, named
// `prefix` and a random tail; false with errno set. `made` is its name.
bool make_new_folder_at(int parent, const std::string &prefix, std::string &made);

}  // namespace korvane
