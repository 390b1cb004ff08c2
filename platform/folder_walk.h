// Reaching a folder below an open folder one name at a time, so that a link
// planted on the way by a user who owns a folder there is never followed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_safety.h"

namespace korvane {

enum class Links {
  kRefuse,            // no link is followed
  kFollowRootPlaced,  // only a link in a folder that no one but root can write
};

// Opens the folder `relative` ('/'-separated names) below the open folder
// `start` (AT_FDCWD: the working folder; a leading '/' starts at the root),
// one openat with O_NOFOLLOW | O_DIRECTORY per name. With `create`, a missing
// folder is made (mode 0777 before the umask). Answers the descriptor, or -1
// with errno set (ELOOP for a refused link, EINVAL for a ".." under kRefuse)
// and `reached` holding the names up to the one that failed.
int open_folder_at(int start, std::string_view relative, Links links, bool create,
                   std::string &reached);

// Opens the folder `path` itself, never what a link of that name points to:
// its parent is reached as open_folder_at reaches it with
// Links::kFollowRootPlaced, the last name is opened with O_NOFOLLOW. Checks
// made on the descriptor then hold for everything done through it, however
// the names on the way change afterwards. Answers the descriptor, or -1 with
// errno set (ELOOP for a refused link, ENOTDIR for something else than a
// folder).
int open_folder_itself(const std::string &path);

struct FolderEntry {
  std::string name;
  unsigned char type;  // d_type: DT_UNKNOWN where the file system does not tell
};

// What the open folder `dirfd` holds, without "." and "..", or nothing (errno
// set) when it cannot be listed. The listing gets a descriptor of its own.
std::optional<std::vector<FolderEntry>> entries_at(int dirfd);

// The names in the folder `dir` (links followed, as any path), without "."
// and ".."; none when it cannot be read.
std::vector<std::string> names_in(const std::string &dir);

// A path that names what the descriptor holds, for a function that takes
// only paths: the kernel resolves it to the open file itself, whatever names
// changed since.
std::string descriptor_path(int fd);

// Creates a new file in the open folder `dirfd`, named `prefix` and a random
// tail, with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600. Answers the
// descriptor and its name in `made`, or -1 with errno set.
int create_new_file_at(int dirfd, const std::string &prefix, std::string &made);

// A run killed between making a new file and renaming it into place leaves
// it behind: removes the regular files in the open folder `dirfd` whose names
// have the form create_new_file_at gives with `prefix`, and nothing else (no
// link is followed, no folder touched). Answers how many went, or -1 with
// errno set when the folder could not be listed.
int remove_new_files_at(int dirfd, const std::string &prefix);

// Removes the regular files in the open folder `dirfd` whose names `named`
// accepts and whose owner `owner` allows (no link followed, no folder
// touched). Answers how many went, or -1 with errno set when the folder could
// not be listed.
int remove_files_at(int dirfd, const std::function<bool(std::string_view name)> &named,
                    FileOwner owner);

}  // namespace korvane
