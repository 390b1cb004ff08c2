#include "installer/package/typed_glob.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <unordered_map>

namespace korvane::pkg {
namespace {

// Types seen in the listings of one glob call, by the path glob forms.
using Types = std::unordered_map<std::string, bool>;  // path -> is a folder
thread_local Types *seen = nullptr;

struct Listing {
  DIR *dir;
  std::string prefix;  // the folder's path with its slash
};

// The callbacks run inside glob (C): nothing may be thrown through it.
void *open_listing(const char *path) noexcept {
  DIR *dir = ::opendir(path);
  if (!dir) return nullptr;
  try {
    const std::string folder = path;
    return new Listing{dir, folder == "/" ? folder : folder + "/"};
  } catch (...) {
    ::closedir(dir);
    errno = ENOMEM;
    return nullptr;
  }
}

// A type that cannot be noted is left to stat.
dirent *read_listing(void *handle) noexcept {
  auto *listing = static_cast<Listing *>(handle);
  dirent *e = ::readdir(listing->dir);
  if (e && seen && (e->d_type == DT_DIR || e->d_type == DT_REG)) {
    try {
      (*seen)[listing->prefix + e->d_name] = e->d_type == DT_DIR;
    } catch (...) {
    }
  }
  return e;
}

void close_listing(void *handle) noexcept {
  auto *listing = static_cast<Listing *>(handle);
  ::closedir(listing->dir);
  delete listing;
}

// glob asks only whether a match is a folder; a path it formed differently
// from the listing's (or a link) is simply asked of the system.
int stat_known(const char *path, struct stat *st) noexcept {
  try {
    if (seen) {
      const auto found = seen->find(path);
      if (found != seen->end()) {
        *st = {};
        st->st_mode = found->second ? S_IFDIR : S_IFREG;
        return 0;
      }
    }
  } catch (...) {
  }
  return ::stat(path, st);
}

int lstat_plain(const char *path, struct stat *st) noexcept { return ::lstat(path, st); }

}  // namespace

int typed_glob(const char *pattern, int flags, glob_t *g) {
  Types types;
  seen = &types;
  g->gl_opendir = open_listing;
  g->gl_readdir = read_listing;
  g->gl_closedir = close_listing;
  g->gl_stat = stat_known;
  g->gl_lstat = lstat_plain;
  const int rc = ::glob(pattern, flags | GLOB_ALTDIRFUNC, nullptr, g);
  seen = nullptr;
  return rc;
}

}  // namespace korvane::pkg
