#include "platform/module_trust.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace korvane {

namespace {

bool trusted(int fd, std::string &why) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    why = "not owned by root or the effective user";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    why = "writable by group or others";
    return false;
  }
  return true;
}

}  // namespace

void *load_trusted_module(const std::string &path, std::string &why) {
  // O_NONBLOCK: a FIFO in a module's place must not hang the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    why = path + ": " + (errno == ELOOP ? "not a regular file" : std::strerror(errno));
    return nullptr;
  }
  if (!trusted(fd.get(), why)) {
    why = path + ": " + why;
    return nullptr;
  }
  void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *e = ::dlerror();
    why = e ? e : path + ": cannot load";
  }
  return handle;
}

}  // namespace korvane
