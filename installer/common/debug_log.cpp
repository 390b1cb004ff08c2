// The debug log: each call appends one formatted text to installdebug.txt.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "installer/common/debug_log_path.h"
#include "platform/unique_fd.h"

namespace {

std::string format_text(const char *format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed <= 0) return {};
  std::string text(static_cast<size_t>(needed), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// The log file opened for appending, or none when it is missing, a link, not
// a regular file, or someone else's: those would let another account steer
// what we write.
korvane::UniqueFd open_log(const std::string &path) {
  korvane::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {};
  return fd;
}

bool write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void append_to_log(const std::string &text) {
  std::optional<std::string> path = korvane::debug_log_path();
  korvane::UniqueFd fd = path ? open_log(*path) : korvane::UniqueFd();
  if (fd && write_all(fd.get(), text)) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

extern "C" int i_debuglog(const char *format, ...) {
  if (!format) return 1;
  va_list args;
  va_start(args, format);
  std::string text;
  try {
    text = format_text(format, args);
  } catch (...) {
  }
  va_end(args);
  try {
    append_to_log(text);
  } catch (...) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  return 1;
}
