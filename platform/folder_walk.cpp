/*
 * Walks folder paths one openat at a time from an open folder, following a symbolic link only
 * where only_root_writes allows it, and splicing the link's target names into the queue of names
 * still to open. open_folder_itself uses that walk for the parent and opens the last name without
 * following it. create_new_file_at makes names from random letters, and is_new_file_name
 * recognises exactly that form, so remove_new_files_at can sweep leftovers through
 * remove_files_at. remove_files_at removes only regular files that pass check_status.
 */
#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string>

#include "platform/file_safety.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"

namespace korvane {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;
// The random tail of a new file's name: 8 letters or digits.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTailLength = 8;

// Splits on '/' and drops empty names, so "/a//b/" gives a, b; the leading '/' is looked at by the
// caller.
std::deque<std::string> names_of(std::string_view path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// A link only root could have put here: the folder is root's (or ours) and
// no group or other user may write to it.
bool only_root_writes(int dirfd) {
  struct stat st;
  return ::fstat(dirfd, &st) == 0 &&
         check_status(st, {FileKind::kDirectory, FileOwner::kRootOrUs, true}) == SafetyFault::kNone;
}

bool read_link(int dirfd, const std::string &name, std::string &target) {
  char buffer[4096];
  const ssize_t n = ::readlinkat(dirfd, name.c_str(), buffer, sizeof buffer);
  // A result that fills the buffer may be cut short, so it is refused like a failed read; an empty
  // target is refused too.
  if (n <= 0 || std::size_t(n) >= sizeof buffer) return false;
  target.assign(buffer, std::size_t(n));
  return true;
}

// The exact form of a name create_new_file_at gives with `prefix`.
bool is_new_file_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTailLength || name.substr(0, prefix.size()) != prefix)
    return false;
  // Taking the size less one leaves out the string's terminating NUL.
  const std::string_view letters(kLetters, sizeof kLetters - 1);
  return name.substr(prefix.size()).find_first_not_of(letters) == std::string_view::npos;
}

}  // namespace

int open_folder_at(int start, std::string_view relative, Links links, bool create,
                   std::string &reached) {
  reached.clear();
  // An absolute path starts at the root whatever start is; "." reopens start as a descriptor this
  // function owns and may replace.
  const bool from_root = !relative.empty() && relative.front() == '/';
  UniqueFd current(::openat(from_root ? AT_FDCWD : start, from_root ? "/" : ".", kFolderFlags));
  if (!current) return -1;
  std::deque<std::string> names = names_of(relative);
  int links_followed = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    // reached gets '/' between names, and before the first name of an absolute path: "/a/b"
    // failing at b leaves "/a/b".
    if (!reached.empty() || from_root) reached += '/';
    reached += name;
    if (name == ".") continue;
    if (name == ".." && links == Links::kRefuse) {
      errno = EINVAL;
      return -1;
    }
    UniqueFd next(::openat(current.get(), name.c_str(), kFolderFlags));
    if (!next && errno == ENOENT && create) {
      // EEXIST means another process made it meanwhile; the open below still refuses it if it is
      // not a folder.
      if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
      next = UniqueFd(::openat(current.get(), name.c_str(), kFolderFlags));
    }
    if (next) {
      current = std::move(next);
      continue;
    }
    // O_NOFOLLOW answers ELOOP for a link, O_DIRECTORY ENOTDIR for a link
    // to something else: ask what is there.
    const int error = errno;
    struct stat st;
    // Anything but a link there, or nothing at all, keeps the open's own error.
    if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      errno = error;
      return -1;
    }
    std::string target;
    // Each followed link counts toward kMaxLinks, so a cycle of links ends in ELOOP.
    if (links == Links::kRefuse || !only_root_writes(current.get()) ||
        ++links_followed > kMaxLinks || !read_link(current.get(), name, target)) {
      errno = ELOOP;
      return -1;
    }
    std::deque<std::string> through = names_of(target);
    // The target's names go before the names still left and resolve from the folder holding the
    // link: with "y" left, a link to "../x" makes the names "..", "x", "y".
    names.insert(names.begin(), through.begin(), through.end());
    // read_link refuses an empty target, so front() always has a character to read.
    if (target.front() == '/') {
      current = UniqueFd(::open("/", kFolderFlags));
      if (!current) return -1;
    }
  }
  return current.release();
}

int open_folder_itself(const std::string &path) {
  // A trailing '/' would have the last name followed.
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::string name = base_name(trimmed);
  // With no last name left, an empty path opens the working folder and any other path the root.
  if (name.empty()) return ::open(trimmed.empty() ? "." : "/", kFolderFlags);
  std::string reached;
  const UniqueFd parent(open_folder_at(AT_FDCWD, folder_of(trimmed), Links::kFollowRootPlaced,
                                       false, reached));
  if (!parent) return -1;
  const int fd = ::openat(parent.get(), name.c_str(), kFolderFlags);
  // O_DIRECTORY answers ENOTDIR for a link as well: tell it apart.
  struct stat st;
  if (fd < 0 && errno == ENOTDIR &&
      ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    errno = ELOOP;
  return fd;
}

std::optional<std::vector<FolderEntry>> entries_at(int dirfd) {
  // closedir closes the listing's own descriptor.
  const int listed = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(listed), ::closedir);
  if (!dir) {
    ::close(listed);
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (const dirent *entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
  }
  return entries;
}

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return out;
  // A folder that cannot be listed gives no names, as one that cannot be opened does.
  for (FolderEntry &e : entries_at(folder.get()).value_or(std::vector<FolderEntry>{}))
    out.push_back(std::move(e.name));
  return out;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int create_new_file_at(int dirfd, const std::string &prefix, std::string &made) {
  // Only a name collision (EEXIST) is tried again with new random letters, for at most 100
  // attempts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTailLength];
    // A short or failed getrandom fails the whole call rather than use fewer random bytes.
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
    made = prefix;
    // Each random byte picks one of the 62 letters by its remainder: byte 62 gives 'a', byte 75
    // gives 'n'.
    for (unsigned char r : random) made += kLetters[r % (sizeof kLetters - 1)];
    const int fd = ::openat(dirfd, made.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int remove_new_files_at(int dirfd, const std::string &prefix) {
  return remove_files_at(
      dirfd, [&](std::string_view name) { return is_new_file_name(name, prefix); },
      FileOwner::kAnyone);
}

int remove_files_at(int dirfd, const std::function<bool(std::string_view name)> &named,
                    FileOwner owner) {
  const auto entries = entries_at(dirfd);
  if (!entries) return -1;
  // Writers are not checked here: only the kind and the caller's owner rule decide.
  const SafetyRule rule{FileKind::kRegular, owner, false};
  int removed = 0;
  for (const auto &[name, type] : *entries) {
    if (!named(name)) continue;
    // Only what the name promises: a link or folder of that name is someone else's.
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        check_status(st, rule) != SafetyFault::kNone)
      continue;
    // A file whose unlink fails is left out of the count without stopping the sweep.
    if (::unlinkat(dirfd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace korvane
