// Unpacking an archive below a target directory. Every name is checked before
// use, and the directories below the target are walked with openat and
// O_NOFOLLOW, so a link that an archive plants is never written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/locked_file_at.h"
#include "platform/path_checks.h"
#include "support/radiv/payload_source.h"
#include "support/radiv/payload_spool.h"
#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {
namespace {

// The part of a stored name that is placed below the target.
std::string_view placed_name(std::string_view stored, int strip) {
  // strip 1 cuts through the first slash, 2 through the last, and any other value keeps the whole
  // name. "pkg/lib/a.so" gives "lib/a.so" or "a.so". A name with no slash or a trailing slash is
  // returned unchanged.
  std::size_t slash = std::string_view::npos;
  if (strip == 1) slash = stored.find('/');
  if (strip == 2) slash = stored.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == stored.size()) return stored;
  return stored.substr(slash + 1);
}

// A name ending in kSymlinkSuffix marks a link entry, whose data is the link's target.
bool ends_with_suffix(std::string_view name) {
  return name.size() >= kSymlinkSuffix.size() &&
         name.substr(name.size() - kSymlinkSuffix.size()) == kSymlinkSuffix;
}

// The target directory is the caller's: it is made as the path says
// (following links), each missing prefix private (0700), like everything
// unpacked: a package's files keep secrets until they are installed with
// their own modes.
bool make_target(const std::string &target, std::string &msg) {
  // An absolute path skips its leading slash, so "/opt/x" makes the prefixes "/opt" and "/opt/x".
  // An empty target creates nothing.
  std::size_t pos = target.empty() || target[0] != '/' ? 0 : 1;
  while (pos <= target.size()) {
    std::size_t end = target.find('/', pos);
    if (end == std::string::npos) end = target.size();
    const std::string prefix = target.substr(0, end);
    struct stat st;
    // mkdir runs only when lstat finds nothing. EEXIST covers a prefix that appears between the
    // two calls. A prefix that exists but is not a directory is caught later by O_DIRECTORY in
    // open_target.
    if (end > pos && ::lstat(prefix.c_str(), &st) != 0 && ::mkdir(prefix.c_str(), 0700) != 0 &&
        errno != EEXIST) {
      msg = format("cannot create path: '%s': %s", prefix.c_str(), std::strerror(errno));
      return false;
    }
    pos = end + 1;
  }
  return true;
}

class Extractor {
 public:
  Extractor(std::string target, int verbose) : target_(std::move(target)), verbose_(verbose) {}

  bool open_target(std::string &msg) {
    if (!make_target(target_, msg)) return false;
    // root_ anchors every later openat; an empty target means the current directory.
    root_ = UniqueFd(::open(target_.empty() ? "." : target_.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_.get() < 0) {
      msg = format("cannot create path: '%s': %s", target_.c_str(), std::strerror(errno));
      return false;
    }
    return true;
  }

  // Places the entry whose name and length were just read from `src`; its
  // data comes next there.
  bool place(const std::string &stored, uint32_t len, PayloadSource &src, int strip,
             std::string &msg) {
    // The strip is applied first and the link suffix removed second, so the safety check sees
    // exactly the name placed below the target.
    std::string_view name = placed_name(stored, strip);
    const bool link = ends_with_suffix(name);
    if (link) name.remove_suffix(kSymlinkSuffix.size());
    if (!is_safe_relative_path(name)) {
      msg = format("unsafe path in archive: '%s'", stored.c_str());
      return false;
    }
    // path serves only messages and verbose output; creation goes through dirfd and leaf.
    // "a/b/c.txt" gives parent "a/b" and leaf "c.txt".
    const std::string path = join_paths(target_, name);
    const std::size_t slash = name.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? "" : name.substr(0, slash);
    const std::string leaf(name.substr(slash == std::string_view::npos ? 0 : slash + 1));
    // This descriptor belongs to the Extractor and is not closed here.
    const int dirfd = parent_dir(parent, msg);
    if (dirfd < 0) return false;
    if (verbose_) std::printf("%s\n", path.c_str());
    return link ? make_link(dirfd, leaf, path, len, src, msg)
                : write_file(dirfd, leaf, path, len, src, msg);
  }

 private:
  // Opens (making what is missing) the directory `parent` below the target,
  // one component at a time, never through a symbolic link.
  int parent_dir(std::string_view parent, std::string &msg) {
    // Returned descriptors stay owned by root_ or cached_fd_. A later call for another parent
    // replaces, and so closes, the cached one.
    if (parent.empty()) return root_.get();
    // Consecutive entries in one directory reuse its open descriptor instead of walking again.
    if (cached_fd_.get() >= 0 && parent == cached_parent_) return cached_fd_.get();
    // The walk runs on a duplicate, so root_ stays open and the cache holds its own descriptor.
    UniqueFd dir(::dup(root_.get()));
    if (dir.get() < 0) return fail_path("", msg);
    std::size_t pos = 0;
    while (pos <= parent.size()) {
      std::size_t end = parent.find('/', pos);
      if (end == std::string_view::npos) end = parent.size();
      const std::string component(parent.substr(pos, end - pos));
      pos = end + 1;
      // Empty components, as in "a//b", are skipped.
      if (component.empty()) continue;
      // An existing entry is accepted here. The openat that follows fails if it is a symbolic link
      // or not a directory.
      if (::mkdirat(dir.get(), component.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail_path(parent.substr(0, end), msg);
      }
      UniqueFd next(::openat(dir.get(), component.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) return fail_path(parent.substr(0, end), msg);
      dir = std::move(next);
    }
    // The cache is stored only after the whole walk succeeds.
    cached_parent_.assign(parent);
    cached_fd_ = std::move(dir);
    return cached_fd_.get();
  }

  int fail_path(std::string_view prefix, std::string &msg) {
    // errno is saved before join_paths and format can change it.
    const int code = errno;
    msg = format("cannot create path: '%s': %s", join_paths(target_, prefix).c_str(),
                 std::strerror(code));
    return -1;
  }

  static bool make_link(int dirfd, const std::string &leaf, const std::string &path, uint32_t len,
                        PayloadSource &src, std::string &msg) {
    // The length is checked before any read, so an oversized length never allocates.
    if (len > kMaxLinkTarget) {
      msg = format("symlink '%s' destination too long", path.c_str());
      return false;
    }
    std::string target;
    if (!src.read_data(len, target)) {
      msg = format("cannot create symlink from '%s' to '%s': %s", path.c_str(), "", std::strerror(errno));
      return false;
    }
    // A NUL byte would silently cut the target at c_str(), so the entry is refused.
    if (target.find('\0') != std::string::npos) {
      msg = format("symlink '%s' destination holds a NUL byte", path.c_str());
      return false;
    }
    // symlinkat fails when leaf already exists, so a link never replaces an earlier entry.
    if (::symlinkat(target.c_str(), dirfd, leaf.c_str()) != 0) {
      msg = format("cannot create symlink from '%s' to '%s': %s", path.c_str(), target.c_str(),
                   std::strerror(errno));
      return false;
    }
    return true;
  }

  static bool write_file(int dirfd, const std::string &leaf, const std::string &path, uint32_t len,
                         PayloadSource &src, std::string &msg) {
    std::string why;
    // Files are created private (0600). O_TRUNC lets a repeated name replace the earlier contents.
    UniqueFd fd(open_locked_at(dirfd, leaf.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600, why));
    if (fd.get() < 0) {
      msg = format("cannot create file: '%s': %s", path.c_str(), why.c_str());
      return false;
    }
    // close is checked because write errors can surface there. release passes the descriptor to
    // close so UniqueFd does not close it again.
    if (!src.copy_data(len, fd.get()) || ::close(fd.release()) != 0) {
      msg = format("cannot write file: '%s': %s", path.c_str(), std::strerror(errno));
      return false;
    }
    return true;
  }

  std::string target_;
  int verbose_;
  UniqueFd root_;
  std::string cached_parent_;
  UniqueFd cached_fd_;
};

}  // namespace
}  // namespace korvane::radiv

using namespace korvane::radiv;

extern "C" int radiv_extract_archive(const char *path, int compressed, const char *target,
                                     int verbose, int strip, radiv_status_t status, char *err,
                                     size_t errlen) {
  // Each failure returns 0 with err set, except an archive with no entries, which returns 0 and
  // leaves err as it was.
  if (!path || !*path) {
    set_error(err, errlen, "empty archive name");
    return 0;
  }
  report(status, 0, "Opening archive");
  SpooledPayload payload;
  std::string msg;
  if (!spool_payload(path, compressed != 0, status, payload, msg)) {
    set_error(err, errlen, msg);
    return 0;
  }
  const int32_t n = payload.entries;
  if (n <= 0) return 0;
  Extractor out(target ? target : "", verbose);
  if (!out.open_target(msg)) {
    set_error(err, errlen, msg);
    return 0;
  }
  PayloadSource src(payload.store);
  std::string name;
  // Entries come in stored order. Each name and length is followed by its data, which place
  // consumes before the next entry is read.
  for (int32_t i = 0; i < n; ++i) {
    uint32_t len = 0;
    if (!src.next_entry(name, len)) {
      // ENAMETOOLONG is reported as a failure to create that name; any other error as a failure to
      // read the archive.
      const int code = errno;
      set_error(err, errlen,
                code == ENAMETOOLONG
                    ? format("cannot create file: '%s': %s", join_paths(target ? target : "", name).c_str(),
                             std::strerror(code))
                    : format("cannot read file: '%s': %s", path, std::strerror(code)));
      return 0;
    }
    // Extraction fills 50 to 100 percent. The 64-bit product cannot overflow; i = 5 of n = 10
    // gives 75. The shown index counts from 0.
    report(status, static_cast<int>(50 + int64_t{i} * 50 / n), "Extracting file %i of %i: %s", i, n,
           name.c_str());
    if (!out.place(name, len, src, strip, msg)) {
      set_error(err, errlen, msg);
      return 0;
    }
  }
  return 1;
}
