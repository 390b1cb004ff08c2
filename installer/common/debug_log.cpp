// The debug log: each call appends one formatted text to installdebug.txt.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "installer/common/debug_log_path.h"
#include "platform/file_safety.h"
#include "platform/printable_text.h"
#include "platform/regular_file_open.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace {

// A log of ours, whoever may read or write it: a file in our log folder that
// others can write to lets them add lines, never steer ours elsewhere.
constexpr korvane::SafetyRule kLogRule{korvane::FileKind::kRegular, korvane::FileOwner::kUs, false};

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
// a regular file (a FIFO must not hang the installer), or someone else's:
// those would let another account steer what we write. `no_folder` tells that its directory is missing.
korvane::UniqueFd open_log(const std::string &path, struct stat &st, bool &no_folder) {
  korvane::UniqueFd fd(korvane::open_regular_nofollow(AT_FDCWD, path.c_str(), O_WRONLY | O_APPEND | O_CREAT,
                                                      0600, kLogRule.owner, &st));
  no_folder = !fd && errno == ENOENT;
  return fd;
}

// The log file kept open from one line to the next while its path still
// names the very file that was opened, a regular file of ours: the log is
// written once or more per installed file, and opening and closing it each
// time cost more than the work logged. The location is decided afresh for
// every line, and a moved, deleted or replaced log is opened anew, so the
// lines land where reopening would put them.
class OpenLog {
 public:
  int descriptor() {
    std::optional<korvane::DebugLogLocation> location = korvane::debug_log_location();
    if (!location) {
      forget();
      return -1;
    }
    if (fd_ && location->file == path_ && still_ours()) return fd_.get();
    forget();
    struct stat st;
    bool no_folder = false;
    korvane::UniqueFd fd = open_log(location->file, st, no_folder);
    // The folder is made when the open finds it missing, not tested first.
    if (!fd && no_folder) {
      i_mkdir(location->directory.c_str());
      fd = open_log(location->file, st, no_folder);
    }
    if (!fd) return -1;
    fd_ = std::move(fd);
    path_ = location->file;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return fd_.get();
  }

 private:
  bool still_ours() const {
    struct stat st;
    return ::lstat(path_.c_str(), &st) == 0 && korvane::check_status(st, kLogRule) == korvane::SafetyFault::kNone &&
           st.st_dev == dev_ && st.st_ino == ino_;
  }
  void forget() {
    fd_.reset();
    path_.clear();
  }

  korvane::UniqueFd fd_;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

void append_to_log(const std::string &text) {
  static std::mutex mutex;
  // Never destroyed: other objects' destructors may still log at exit.
  static OpenLog *const log = new OpenLog;
  std::lock_guard lock(mutex);
  const int fd = log->descriptor();
  if (fd >= 0 && korvane::write_all(fd, text)) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

extern "C" int i_debuglog(const char *format, ...) {
  if (!format) return 1;
  // Callers word their own messages from errno after logging.
  const int error = errno;
  va_list args;
  va_start(args, format);
  std::string text;
  try {
    // Names from outside reach the log inside these texts; line ends stay.
    text = korvane::printable(format_text(format, args), true);
  } catch (...) {
  }
  va_end(args);
  try {
    append_to_log(text);
  } catch (...) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  errno = error;
  return 1;
}
