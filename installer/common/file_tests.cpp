// Existence tests and directory listings.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installer_common.h"
#include "installer/common/common_internal.h"

// stat follows links, so a dangling link counts as missing. The name is normalised by fix_path
// first.
extern "C" int i_file_exist(const char *path) {
  struct stat st;
  return path && ::stat(korvane::fix_path(path).c_str(), &st) == 0;
}

extern "C" int i_directory_exist(const char *path) {
  struct stat st;
  return path && ::stat(korvane::fix_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// *count is set to 0 before anything else. Null comes back for an empty directory as well as on
// failure, so null alone does not mean an error.
extern "C" i_directory_entry *i_get_directory_list(int *count, const char *path) {
  if (count) *count = 0;
  if (!count || !path) return nullptr;
  DIR *dir = ::opendir(korvane::fix_path(path).c_str());
  if (!dir) return nullptr;
  // The entry's status is asked relative to the open directory, so a long
  // directory path is never cut and the entry is the one just listed.
  std::vector<i_directory_entry> entries;
  while (dirent *e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // The flags are 0, so links are followed: a link to a directory is marked as a directory. An
    // entry whose status cannot be read is marked as not a directory.
    const bool is_dir = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    entries.push_back({korvane::malloc_copy(e->d_name), is_dir ? 1 : 0});
  }
  ::closedir(dir);
  if (entries.empty()) return nullptr;
  // The array and every name in it are malloc'd; i_free_directory_list releases them given the
  // same count.
  auto *list = static_cast<i_directory_entry *>(std::malloc(entries.size() * sizeof(i_directory_entry)));
  if (!list) {
    for (auto &e : entries) std::free(e.name);
    return nullptr;
  }
  std::memcpy(list, entries.data(), entries.size() * sizeof(i_directory_entry));
  *count = static_cast<int>(entries.size());
  return list;
}

// A null list is accepted and returns 1. count must be the value that i_get_directory_list gave.
extern "C" int i_free_directory_list(i_directory_entry *list, int count) {
  if (!list) return 1;
  for (int i = 0; i < count; ++i) std::free(list[i].name);
  std::free(list);
  return 1;
}
