#include "platform/lock_holder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folder_walk.h"
#include "platform/unique_fd.h"

namespace korvane {
namespace {

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string proc(pid_t pid, const std::string &name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// The processes that /proc/locks names as holding (not waiting for) a lock
// on the file. Its lines read "ID: TYPE MODE ACCESS PID MAJOR:MINOR:INODE
// START END", a waiter's with "->" before the type.
std::vector<pid_t> listed_holders(const struct stat &file) {
  std::vector<pid_t> out;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string id, type, mode, access, device;
    long pid = 0;
    if (!(in >> id >> type) || type == "->") continue;
    if (!(in >> mode >> access >> pid >> device) || pid <= 0) continue;
    unsigned dev_major = 0, dev_minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &dev_major, &dev_minor, &inode) != 3) continue;
    if (inode == file.st_ino && dev_major == major(file.st_dev) && dev_minor == minor(file.st_dev))
      out.push_back(pid_t(pid));
  }
  return out;
}

// Whether one of the process's descriptors is open on the file and carries
// a lock (its fdinfo lists the locks taken through that open file).
bool holds_lock(pid_t pid, const struct stat &file) {
  for (const std::string &fd : names_in(proc(pid, "fd"))) {
    struct stat st {};
    if (::stat(proc(pid, "fd/" + fd).c_str(), &st) != 0 || !same_file(st, file)) continue;
    std::ifstream info(proc(pid, "fdinfo/" + fd));
    std::string line;
    while (std::getline(info, line))
      if (line.rfind("lock:", 0) == 0) return true;
  }
  return false;
}

std::optional<pid_t> holding_process(const struct stat &file) {
  const std::vector<pid_t> listed = listed_holders(file);
  for (pid_t pid : listed)
    if (holds_lock(pid, file)) return pid;
  for (const std::string &name : names_in("/proc")) {
    char *end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
    if (holds_lock(pid_t(pid), file)) return pid_t(pid);
  }
  // Its descriptors may be closed to us; the list's word is taken then.
  for (pid_t pid : listed)
    if (::access(proc(pid, "").c_str(), F_OK) == 0) return pid;
  return std::nullopt;
}

std::optional<uid_t> effective_user(pid_t pid) {
  std::ifstream status(proc(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream in(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (in >> real >> effective) return uid_t(effective);
  }
  return std::nullopt;
}

// Whether two open files hold the same bytes.
bool same_content(int a, int b) {
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  std::vector<char> left(1 << 16), right(1 << 16);
  for (off_t at = 0; at < sa.st_size;) {
    const ssize_t n = ::pread(a, left.data(), left.size(), at);
    if (n <= 0 || ::pread(b, right.data(), std::size_t(n), at) != n ||
        std::memcmp(left.data(), right.data(), std::size_t(n)) != 0)
      return false;
    at += n;
  }
  return true;
}

// The same program file, or a copy of it: the installed program is a copy of
// the package's under its own name, and either may hold the lock while the
// other asks. A program of another maker under the same name is neither.
bool runs_this_program(pid_t pid) {
  const UniqueFd theirs(::open(proc(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd ours(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  struct stat st_theirs {}, st_ours {};
  if (!theirs || !ours || ::fstat(theirs.get(), &st_theirs) != 0 || ::fstat(ours.get(), &st_ours) != 0)
    return false;
  return same_file(st_theirs, st_ours) || same_content(theirs.get(), ours.get());
}

}  // namespace

std::optional<LockHolder> lock_holder(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return std::nullopt;
  const std::optional<pid_t> pid = holding_process(file);
  if (!pid) return std::nullopt;
  return LockHolder{*pid, effective_user(*pid), runs_this_program(*pid)};
}

}  // namespace korvane
