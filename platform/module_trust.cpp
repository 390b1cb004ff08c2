#include "platform/module_trust.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_safety.h"
#include "platform/regular_file_open.h"
#include "platform/unique_fd.h"

namespace korvane {

namespace {

// Code that runs as this process: a file that nobody but root or this user
// can change.
constexpr SafetyRule kModuleRule{FileKind::kRegular, FileOwner::kRootOrUs, true};

}  // namespace

void *load_trusted_module(const std::string &path, std::string &why) {
  // The open refuses a link and cannot hang on a FIFO in a module's place.
  struct stat st {};
  UniqueFd fd(open_regular_nofollow(AT_FDCWD, path.c_str(), O_RDONLY, 0, FileOwner::kAnyone, &st));
  if (!fd) {
    const bool wrong_kind = errno == ELOOP || errno == EINVAL;
    why = path + ": " + (wrong_kind ? fault_text(SafetyFault::kKind, kModuleRule) : std::strerror(errno));
    return nullptr;
  }
  if (const SafetyFault fault = check_status(st, kModuleRule); fault != SafetyFault::kNone) {
    why = path + ": " + fault_text(fault, kModuleRule);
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
